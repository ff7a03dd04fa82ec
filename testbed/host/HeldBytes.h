#pragma once
// The part of a response that has arrived and that the plug-in has not taken yet, in order.
// What is taken stays in place until everything is taken, when the buffer starts over (its
// memory still in the cache for the next piece), or until new data would not fit behind it.
// Moving the rest forward after every piece taken copied a large part of each download a
// second time.
#include <cstddef>
#include <string>

namespace quillmar::host {

class HeldBytes {
public:
    // Room for `capacity` bytes at once, so that a growing response is not copied into ever
    // larger buffers.
    void reserve(std::size_t capacity) { m_bytes.reserve(capacity); }

    const char* data() const { return m_bytes.data() + m_start; }
    std::size_t size() const { return m_bytes.size() - m_start; }

    void append(const char* data, std::size_t length) {
        if (m_start > 0 && m_bytes.size() + length > m_bytes.capacity()) {
            m_bytes.erase(0, m_start);
            m_start = 0;
        }
        m_bytes.append(data, length);
    }

    // The first `count` bytes (at most size()) have been taken.
    void consume(std::size_t count) {
        m_start += count < size() ? count : size();
        if (m_start == m_bytes.size()) {
            m_bytes.clear();
            m_start = 0;
        }
    }

private:
    std::string m_bytes;
    std::size_t m_start = 0;
};

}  // namespace quillmar::host
