#pragma once
// Gathers the pieces of a download into large blocks before they reach the file. A browser
// may hand a response over in pieces of a few KiB each (QtWebKit: about 33,000 for 64 MiB), and
// a write per piece costs a system call and a page-cache insertion of its own; one write per
// block costs the same kernel copy and little else. At most one block is held per stream.
#include <cstddef>
#include <memory>

class BlockWriter {
public:
    static constexpr size_t kBlockSize = size_t{1} << 20;
    // A piece at least this long is written as it is, after what is held: copying it into
    // the block would cost more than the system call it saves (quillmar-host hands over
    // 512 KiB at a time, QtWebKit a few KiB).
    static constexpr size_t kDirectPiece = size_t{64} << 10;

    // Writes to `descriptor`, which the caller keeps open and closes.
    explicit BlockWriter(int descriptor) : m_descriptor(descriptor) {}

    // Takes the piece: a small one is held while it fits the block, and the block written once
    // full; a piece of kDirectPiece or more goes to the file at once, after what was held.
    // False when a write failed: the file then lacks bytes it was given, and nothing more is
    // written.
    bool append(const char* data, size_t length);
    // Writes what is held. False when a write failed, now or before.
    bool flush();
    // Drops what is held without writing it (the file is being removed).
    void discard() { m_held = 0; }

    size_t held() const { return m_held; }
    bool failed() const { return m_failed; }

private:
    bool writeAll(const char* data, size_t length);

    int m_descriptor;
    // Made with the first piece that is held, so a stream that never needs it costs nothing.
    std::unique_ptr<char[]> m_block;
    size_t m_held = 0;
    bool m_failed = false;
};
