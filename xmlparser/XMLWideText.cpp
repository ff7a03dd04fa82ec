/*
 * Turns wide-character file bytes into UTF-8. looksLikeWideText guesses from a UTF-16 byte-order
 * mark or by sampling 32-bit units. convertWideText takes the unit width and byte order from a
 * mark, otherwise 4-byte units in machine order. It reads units with readUnit, joins UTF-16
 * surrogate pairs and writes UTF-8 through appendUtf8.
 */
#include "xmlparser/XMLWideText.h"

#include <cstdint>
#include <cstring>

namespace quillmar_xml_detail {

namespace {

// Copies the first stored byte of a 16-bit 1, which is 1 only when the low byte is stored first.
bool isLittleEndianMachine() {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Builds a value from width bytes; e.g. 0x41 0x00 at width 2 gives 0x0041 little-endian, 0x4100
// big-endian.
uint32_t readUnit(const unsigned char* p, int width, bool littleEndian) {
    uint32_t value = 0;
    for (int k = 0; k < width; ++k) {
        int shift = littleEndian ? 8 * k : 8 * (width - 1 - k);
        value |= static_cast<uint32_t>(p[k]) << shift;
    }
    return value;
}

// One to four bytes by range; e.g. 0xE9 is below 0x800 and gives 0xC3 0xA9.
void appendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

bool looksLikeWideText(const unsigned char* bytes, size_t size) {
    if (size < 4 || size % 2 != 0) return false;
    if ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))
        return true;
    // Only whole 32-bit units are sampled; e.g. 10 bytes give 2 units.
    size_t units = size / 4 < 256 ? size / 4 : 256;
    size_t small = 0;
    bool littleEndian = isLittleEndianMachine();
    for (size_t i = 0; i < units; ++i) {
        uint32_t unit = readUnit(bytes + 4 * i, 4, littleEndian);
        if (unit == 0) return true;
        if (unit < 256) ++small;
    }
    // A strict majority is needed; e.g. 3 small of 5 gives 6 > 5.
    return small * 2 > units;
}

bool convertWideText(const unsigned char* bytes, size_t size, std::string* utf8) {
    int width = 4;
    bool littleEndian = isLittleEndianMachine();
    size_t skip = 0;
    // The UTF-32 marks are tried first because "FF FE 00 00" also begins with the UTF-16
    // little-endian mark.
    if (size >= 4 && std::memcmp(bytes, "\xFF\xFE\0\0", 4) == 0) {
        littleEndian = true;
        skip = 4;
    } else if (size >= 4 && std::memcmp(bytes, "\0\0\xFE\xFF", 4) == 0) {
        littleEndian = false;
        skip = 4;
    } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        width = 2;
        littleEndian = true;
        skip = 2;
    } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        width = 2;
        littleEndian = false;
        skip = 2;
    }
    bytes += skip;
    size -= skip;
    if (size % width != 0) return false;
    utf8->clear();
    utf8->reserve(size / width);
    for (size_t i = 0; i < size; i += width) {
        uint32_t code = readUnit(bytes + i, width, littleEndian);
        // A zero unit ends the text; later bytes are not read.
        if (code == 0) break;
        if (width == 2 && code >= 0xD800 && code <= 0xDBFF) {
            if (i + 4 > size) return false;
            uint32_t low = readUnit(bytes + i + 2, 2, littleEndian);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // E.g. 0xD83D then 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low half; the loop step adds the other 2 bytes.
            i += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            return false;
        }
        if (code > 0x10FFFF) return false;
        appendUtf8(code, utf8);
    }
    return true;
}

}  // namespace quillmar_xml_detail
