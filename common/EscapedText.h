#pragma once
// A byte string made fit to stand between double quotes: '"' and '\\' take a backslash, the
// common control characters their short escapes, every other control byte its number; every
// other byte, UTF-8 included, is copied as it is, so the text reads back unchanged.
#include <string>
#include <string_view>

namespace escapedtext {

enum class Style {
    // JSON as RFC 8259 writes it: \b \f \n \r \t, other bytes below 0x20 as \u00xx.
    Json,
    // For people reading a dump: \n \r \t, other bytes below 0x20 and DEL as \xXX, so that no
    // byte the text holds is invisible on a terminal.
    Visible,
};

// The escaped text, without the surrounding quotes.
std::string escape(std::string_view text, Style style);

// Text made fit for XML or HTML, as an element's text or a double-quoted attribute's value:
// '&', '<', '>' and '"' become their entities; every other byte is copied as it is.
std::string markup(std::string_view text);

}  // namespace escapedtext
