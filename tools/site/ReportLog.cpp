/*
 * Records each report a site receives as a one-line JSON object, keeps every line in memory and,
 * when a file or "-" was given, also appends it there. record builds the object from the current
 * UTC time, the report kind, the raw query, the first value of each field and any extra keys. A
 * base64 resultMessage field is also decoded into readable text when the result is valid UTF-8.
 * One mutex guards both the in-memory list and the file, so concurrent records do not interleave
 * lines and lines() never sees a half-added one.
 */
#include "tools/site/ReportLog.h"

#include <ctime>

#include <json/json.h>
#include <openssl/evp.h>

namespace quillmar::site {
namespace {

// Strict UTF-8 check that rejects truncated sequences, overlong forms, code points above 0x10FFFF
// and surrogates; for example C3 A9 gives 0xE9 and passes, while C0 80 gives 0, below the smallest
// two-byte value 0x80, and fails.
bool isUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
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
        // The last continuation byte sits at i + follow, which must still be inside the string.
        if (i + follow >= s.size()) return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (cc & 0x3F);
        }
        static const unsigned long smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[follow] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

std::optional<std::string> decodeReportMessage(const std::string& base64Text) {
    std::string text;
    text.reserve(base64Text.size());
    for (char c : base64Text) {
        // Query decoding turns '+' into a space, so spaces are turned back before base64 decoding,
        // and line breaks are dropped.
        if (c == ' ') c = '+';
        if (c == '\r' || c == '\n') continue;
        text.push_back(c);
    }
    // Text whose length is not a multiple of four characters is refused before decoding.
    if (text.size() % 4 != 0) return std::nullopt;
    std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                        EVP_ENCODE_CTX_free);
    if (!ctx) return std::nullopt;
    // Three bytes per four characters plus slack; the final size comes from written + tail, so
    // "QQ==" ends as one byte.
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

ReportLog::ReportLog(const std::string& file) : m_fileName(file) {
    // "-" logs to standard output, an empty name keeps lines in memory only, and any other name is
    // opened for appending.
    if (file == "-") {
        m_file.reset(stdout);
    } else if (!file.empty()) {
        m_file.reset(std::fopen(file.c_str(), "ae"));
    }
}

std::string ReportLog::record(const std::string& kind, const std::string& rawQuery,
                              const std::multimap<std::string, std::string>& fields,
                              const std::map<std::string, std::string>& extra) {
    Json::Value report(Json::objectValue);
    report["time"] = utcNow();
    report["report"] = kind;
    report["query"] = rawQuery;
    Json::Value& fieldValues = report["fields"] = Json::Value(Json::objectValue);
    // A name repeated in the query keeps only its first value.
    for (const auto& [name, value] : fields) {
        if (!fieldValues.isMember(name)) fieldValues[name] = value;
    }
    const auto message = fields.find("resultMessage");
    if (message != fields.end()) {
        const auto decoded = decodeReportMessage(message->second);
        // The message is null when it is not decodable base64 or not valid UTF-8, so undecodable
        // bytes never reach the message key.
        report["message"] = decoded && isUtf8(*decoded) ? Json::Value(*decoded) : Json::Value();
    }
    // Extra keys are written last and replace any fixed key of the same name, such as "time".
    for (const auto& [name, value] : extra) report[name] = value;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::string line = Json::writeString(builder, report);

    // The line is built outside the lock; only the shared list and the file write are serialised.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
    if (m_file) {
        std::fprintf(m_file.get(), "%s\n", line.c_str());
        std::fflush(m_file.get());
    }
    return line;
}

std::vector<std::string> ReportLog::lines() const {
    // A copy is returned so the caller reads it without holding the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

}  // namespace quillmar::site
