/*
 * Turns each report into one JSON object, written out as a single line, and stores that line in
 * memory and in the reports file. The JSON is built without the lock; only the append is locked,
 * so the memory copy and the file hold lines in the same order.
 */
#include "testbed/site/ReportLog.h"

#include <ctime>

#include <json/json.h>

#include "tools/reports/QueryText.h"

namespace quillmar::site {
namespace {

// UTC time to the second in ISO 8601 form. gmtime_r is used because record runs on the server's
// request threads.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

ReportLog::ReportLog(const std::string& file) : m_fileName(file) {
    if (file == "-") {
        // FileCloser never closes stdout, so holding it here is harmless.
        m_file.reset(stdout);
    } else if (!file.empty()) {
        // "a" appends to existing reports, and "e" opens the file close-on-exec. If the open
        // fails, m_file stays null, and isOpen is false because the name is not empty.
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
    for (const auto& [name, value] : fields) {
        // In the multimap, equal names keep the order they were inserted, so the first value sent
        // for a name is kept and later duplicates are dropped.
        if (!fieldValues.isMember(name)) fieldValues[name] = value;
    }
    const auto message = fields.find("resultMessage");
    if (message != fields.end()) {
        const auto decoded = reports::decodeReportMessage(message->second);
        // The member is null when decoding fails or the result is not UTF-8, and absent when no
        // resultMessage was sent.
        report["message"] =
            decoded && reports::isUtf8(*decoded) ? Json::Value(*decoded) : Json::Value();
    }
    // Extra members overwrite standard ones of the same name, such as "time".
    for (const auto& [name, value] : extra) report[name] = value;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::string line = Json::writeString(builder, report);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
    if (m_file) {
        std::fprintf(m_file.get(), "%s\n", line.c_str());
        // Flushing each line lets anyone reading the file see a report as soon as it is recorded.
        std::fflush(m_file.get());
    }
    return line;
}

std::vector<std::string> ReportLog::lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy taken under the lock, so the caller never sees a half-appended vector.
    return m_lines;
}

}  // namespace quillmar::site
