#pragma once
// The reports a site's log server receives, one JSON line each, appended to a file and kept in
// memory for tests.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::site {

class ReportLog {
public:
    // `file` is the reports file ("-" for standard output, "" for memory only).
    explicit ReportLog(const std::string& file);

    bool isOpen() const { return m_file != nullptr || m_fileName.empty(); }

    // Records one report: `kind` names the log path that took it, `rawQuery` is the query as
    // sent, `fields` the decoded query fields. The "resultMessage" field, when present, is also
    // recorded decoded as "message" (null when it is not base64 of UTF-8 text). `extra` members
    // are added as they are. Returns the line written.
    std::string record(const std::string& kind, const std::string& rawQuery,
                       const std::multimap<std::string, std::string>& fields,
                       const std::map<std::string, std::string>& extra = {});

    std::vector<std::string> lines() const;

private:
    struct FileCloser {
        void operator()(std::FILE* f) const {
            if (f != stdout) std::fclose(f);
        }
    };
    std::string m_fileName;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace quillmar::site
