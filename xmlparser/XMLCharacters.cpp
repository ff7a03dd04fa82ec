/*
 * Builds the table of character lengths indexed by first byte, finds the line and column of a
 * position by walking whole characters, and compares names ignoring ASCII case.
 */
#include "xmlparser/XMLCharacters.h"

namespace quillmar_xml_detail {

namespace {
// 0xC0, 0xC1 and bytes above 0xF4 never start valid UTF-8, so they count as one byte, as stray
// continuation bytes do.
constexpr uint8_t lengthOf(unsigned byte) {
    if (byte == 0) return 0;
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 1;
}

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

const uint8_t kCharLength[256] = {
#define Q_ROW(b)                                                                                  \
    lengthOf(b), lengthOf(b + 1), lengthOf(b + 2), lengthOf(b + 3), lengthOf(b + 4),              \
        lengthOf(b + 5), lengthOf(b + 6), lengthOf(b + 7), lengthOf(b + 8), lengthOf(b + 9),      \
        lengthOf(b + 10), lengthOf(b + 11), lengthOf(b + 12), lengthOf(b + 13), lengthOf(b + 14), \
        lengthOf(b + 15)
    Q_ROW(0x00), Q_ROW(0x10), Q_ROW(0x20), Q_ROW(0x30), Q_ROW(0x40), Q_ROW(0x50),
    Q_ROW(0x60), Q_ROW(0x70), Q_ROW(0x80), Q_ROW(0x90), Q_ROW(0xA0), Q_ROW(0xB0),
    Q_ROW(0xC0), Q_ROW(0xD0), Q_ROW(0xE0), Q_ROW(0xF0)
#undef Q_ROW
};

void lineAndColumn(const char* text, const char* at, int* line, int* column) {
    int l = 1;
    int c = 1;
    // Columns count characters, not bytes, and the walk stops early at a terminator found before
    // at.
    for (const char* p = text; p < at && *p;) {
        if (*p == '\n') {
            ++l;
            c = 1;
        } else {
            ++c;
        }
        p = nextChar(p);
    }
    *line = l;
    *column = c;
}

// Positions before from are taken as already matching, and name must end exactly at length.
bool equalsIgnoringCaseFrom(const char* name, const char* other, size_t length, size_t from) {
    for (size_t i = from; i < length; ++i) {
        if (name[i] == 0 || lower(name[i]) != lower(other[i])) return false;
    }
    return name[length] == 0;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
    }
    // Equal only when both strings end at the same point.
    return *a == *b;
}

}  // namespace quillmar_xml_detail
