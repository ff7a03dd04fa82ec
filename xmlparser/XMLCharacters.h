// How the reader steps through a text: character by character, with the length of a
// character taken from its first byte (UTF-8 lead bytes), never past the terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmar_xml_detail {

// Byte length of the character a byte starts: 0 for the terminator, 2 to 4 for UTF-8
// lead bytes 0xC2..0xF4, 1 otherwise (stray continuation and invalid bytes included).
extern const uint8_t kCharLength[256];

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The character after the one at p (p must not be at the terminator); a truncated
// multi-byte character ends at the terminator.
inline const char* nextChar(const char* p) {
    unsigned length = kCharLength[static_cast<uint8_t>(*p)];
    const char* q = p + 1;
    for (unsigned k = 1; k < length && *q; ++k) ++q;
    return q;
}

// Whether a byte found by searching from the character boundary from (a "<" or an "&") is
// surely a character of its own: only a lead byte at most three bytes before it can claim it
// as part of a multi-byte character (never in valid UTF-8). False means "walk to find out".
inline bool surelyStartsCharacter(const char* from, const char* at) {
    auto byte = [&](int back) { return at - back >= from ? static_cast<uint8_t>(at[-back]) : 0; };
    return byte(1) < 0xC2 && byte(2) < 0xE0 && byte(3) < 0xF0;
}

// Line and column (from 1) of position at, walking characters from the start of text.
void lineAndColumn(const char* text, const char* at, int* line, int* column);

bool equalsIgnoringCaseFrom(const char* name, const char* other, size_t length, size_t from);

// ASCII case-insensitive equality of a terminated name and [other, other + length).
inline bool equalsIgnoringCase(const char* name, const char* other, size_t length) {
    // Names are mostly written alike: the exact match first.
    size_t same = 0;
    while (same < length && name[same] == other[same]) ++same;
    if (same == length) return name[length] == 0;
    return equalsIgnoringCaseFrom(name, other, length, same);
}
bool equalsIgnoringCase(const char* a, const char* b);

}  // namespace quillmar_xml_detail
