#pragma once

#include <cstddef>
#include <string>

namespace quillmar_xml_detail {

// Whether a file's bytes look like wide-character text: at least 4 bytes, an even length,
// and a UTF-16 byte-order mark, or, among its first (at most 256) 32-bit units, more than
// half below 256 or a zero unit.
bool looksLikeWideText(const unsigned char* bytes, size_t size);

// Converts wide-character text to UTF-8: UTF-16 or UTF-32 as its byte-order mark says,
// otherwise UTF-32 in this machine's byte order (the width of wchar_t). The text ends at
// its first zero unit. False for a length that is not whole units, an unpaired surrogate
// or a value beyond Unicode.
bool convertWideText(const unsigned char* bytes, size_t size, std::string* utf8);

}  // namespace quillmar_xml_detail
