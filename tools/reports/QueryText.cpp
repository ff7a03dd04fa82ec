/*
 * Decodes the text of a report as it arrives in a query string. This covers form decoding of names
 * and values, splitting the query into fields, a UTF-8 check, and base64 decoding of the message
 * through OpenSSL's EVP decoder. On malformed input each function returns nothing, or false,
 * rather than a partial result.
 */
#include "tools/reports/QueryText.h"

#include <memory>

#include <openssl/evp.h>

namespace quillmar::reports {
namespace {

// Returns -1 for anything that is not a hex digit, which callers treat as a failed decode.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> formDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%') {
            // Both hex digits must exist. For "a%4" the "%" is at i=1, and i+2=3 equals the size,
            // so decoding fails.
            if (i + 2 >= text.size()) return std::nullopt;
            const int h = hexValue(text[i + 1]);
            const int l = hexValue(text[i + 2]);
            if (h < 0 || l < 0) return std::nullopt;
            out.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> queryFields(
    const std::string& query) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    // The <= lets the last field run to the end. An empty query or a trailing "&" yields an empty
    // field, which is skipped. In "a=b=c" the value is "b=c".
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string field = query.substr(start, end - start);
        start = end + 1;
        if (field.empty()) continue;
        const auto equals = field.find('=');
        if (equals == std::string::npos) return std::nullopt;
        auto name = formDecode(field.substr(0, equals));
        auto value = formDecode(field.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        fields.emplace_back(std::move(*name), std::move(*value));
    }
    return fields;
}

bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        unsigned long codePoint = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and all of its continuation bytes must fit, so a lead byte at i needs
        // index i+follow inside the text.
        if (i + follow >= text.size()) return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms: a two-byte sequence must encode at least 0x80, so the bytes C0
        // 80 fail. Surrogates and values past 0x10FFFF fail too.
        static const unsigned long smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[follow] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

std::optional<std::string> decodeReportMessage(const std::string& base64Text) {
    std::string text;
    text.reserve(base64Text.size());
    for (char c : base64Text) {
        // Base64 has no spaces, so a space here can only be a "+" lost to form decoding. Line
        // breaks are dropped before the length check.
        if (c == ' ') c = '+';
        if (c == '\r' || c == '\n') continue;
        text.push_back(c);
    }
    if (text.size() % 4 != 0) return std::nullopt;
    std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                        EVP_ENCODE_CTX_free);
    if (!ctx) return std::nullopt;
    // Allows three bytes per four characters, plus slack. "aGk=" (4 characters) gets a 6-byte
    // buffer, which is cut to the decoded length afterwards.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    int written = 0;
    int tail = 0;
    EVP_DecodeInit(ctx.get());
    if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail) <
            0) {
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

}  // namespace quillmar::reports
