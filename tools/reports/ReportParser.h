#pragma once
// Reads a report's query string into a Report, or says why it is refused. Only what the
// plug-in sends passes: each known field once, nothing else, values well-formed UTF-8 of a
// bounded length, the message valid base64 of UTF-8 text, the result code one the plug-in uses.
#include <optional>
#include <string>

#include "tools/reports/Report.h"

namespace quillmar::reports {

// Why a report was refused; each has its own counter.
enum class Rejection {
    Malformed,       // not a query string of name=value fields
    TooLong,         // the query or a field is longer than any real report's
    Encoding,        // not UTF-8, control characters, a message that is not base64
    UnknownField,    // a field the plug-in does not send
    MissingField,    // a field the plug-in always sends is absent
    DuplicateField,  // a field given twice
    BadValue,        // a number that is not one, a result code the plug-in never sends
    Flood,           // more reports waiting than the service takes
};

const char* rejectionName(Rejection rejection);
constexpr int kRejectionCount = 8;

struct ParsedReport {
    std::optional<Report> report;
    Rejection rejection = Rejection::Malformed;
    // What was wrong, for the answer's body.
    std::string detail;
};

// The longest query taken: 128 KiB, an installer log of about 85 KiB (base64 and URL encoding
// add nearly half to it). The plug-in sends the installer's whole output, unshortened, so only
// the browser bounds a report (Chromium at 2 MiB, Firefox at 1 MiB); but the HTTP server holds
// this much memory (and the head room) for every connection and clears all of it for every
// request on a kept-alive connection. Measured with 64 connections on two cores: a 128 KiB
// limit takes 21,000-24,000 reports/s at a p99 of 6-7 ms, 256 KiB 16,000-17,000/s at 8-10 ms,
// 512 KiB 15,000-19,000/s at 8.5-11 ms, 2 MiB about 3,000/s. So the limit is what a real
// installer prints, with room to spare, not what a browser allows.
constexpr std::size_t kMaxQueryBytes = 128 * 1024;
// The longest value of any field but the message.
constexpr std::size_t kMaxFieldBytes = 1024;

ParsedReport parseClientInfo(const std::string& query);
ParsedReport parseInstallLog(const std::string& query);

}  // namespace quillmar::reports
