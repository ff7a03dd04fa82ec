/*
 * Escapes a byte string for placement inside double quotes in one of two styles, and separately
 * replaces the four markup-significant characters with entities. escape tries a short backslash
 * escape first, then a numeric escape for control bytes, and otherwise copies the byte.
 */
#include "common/EscapedText.h"

#include <cstdio>

namespace escapedtext {

namespace {

// The short escape a style gives a byte, or nullptr when it has none.
const char* shortEscape(unsigned char byte, Style style) {
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\b':
            // In Visible style, \b and \f get no short form, so they fall through to numbers: \x08
            // and \x0C.
            return style == Style::Json ? "\\b" : nullptr;
        case '\f':
            return style == Style::Json ? "\\f" : nullptr;
        default:
            return nullptr;
    }
}

bool needsNumber(unsigned char byte, Style style) {
    // DEL gets a number only in Visible, while JSON copies 0x7F unchanged. Bytes from 0x80 up are
    // never escaped in either style.
    return byte < 0x20 || (style == Style::Visible && byte == 0x7F);
}

}  // namespace

std::string escape(std::string_view text, Style style) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (const char* escaped = shortEscape(byte, style)) {
            out += escaped;
        } else if (needsNumber(byte, style)) {
            char number[8];
            std::snprintf(number, sizeof number, style == Style::Json ? "\\u%04x" : "\\x%02X",
                          byte);
            out += number;
        } else {
            out += c;
        }
    }
    return out;
}

std::string markup(std::string_view text) {
    std::string out;
    // The input size is a lower bound, since escaping only lengthens the text.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // A single quote is copied unchanged, so the result suits double-quoted attributes
            // only.
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace escapedtext
