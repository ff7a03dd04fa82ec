/*
 * Holds small pieces in one heap block and writes large ones straight through, keeping byte order.
 * append feeds flush and writeAll, and a failed write sets m_failed, after which every call
 * returns false.
 */
#include "plugin/BlockWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

bool BlockWriter::append(const char* data, size_t length) {
    if (m_failed) return false;
    if (length >= kDirectPiece) return flush() && writeAll(data, length);
    while (length > 0) {
        if (!m_block) m_block.reset(new char[kBlockSize]);
        // With 4 KiB of room left and a 10 KiB piece, 4 KiB completes the block, the block is
        // written, and 6 KiB stays held.
        const size_t taken = std::min(length, kBlockSize - m_held);
        std::memcpy(m_block.get() + m_held, data, taken);
        m_held += taken;
        data += taken;
        length -= taken;
        if (m_held == kBlockSize && !flush()) return false;
    }
    return true;
}

bool BlockWriter::flush() {
    if (m_failed) return false;
    const size_t held = m_held;
    m_held = 0;
    return held == 0 || writeAll(m_block.get(), held);
}

bool BlockWriter::writeAll(const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(m_descriptor, data, length);
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, so this loop cannot spin forever.
        if (written <= 0) {
            m_failed = true;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}
