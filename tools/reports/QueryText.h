#pragma once
// The text forms of a report as it reaches a log server: a query string of fields, values
// percent-encoded ("+" a space), and the result message as base64 of UTF-8 text.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmar::reports {

// Form decoding: "+" is a space, "%XY" a byte. Nothing when a "%" is not followed by two hex
// digits.
std::optional<std::string> formDecode(const std::string& text);

// The query's fields in the order sent, names and values decoded. Each value runs from the
// first "=" of its field to the next "&" (base64 values end in "=", which a looser split would
// lose); empty fields ("a=1&&b=2") are skipped. Nothing when a field has no "=" or does not
// decode.
std::optional<std::vector<std::pair<std::string, std::string>>> queryFields(
    const std::string& query);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isUtf8(const std::string& text);

// A report message travels as base64 text (line breaks allowed) inside a query string. A "+"
// that reached us as a space (form decoding) is read back as "+". Nothing when the text is not
// base64.
std::optional<std::string> decodeReportMessage(const std::string& base64Text);

}  // namespace quillmar::reports
