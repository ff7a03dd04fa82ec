#pragma once
// quillmar-site started in-process over a folder, and the reports it recorded read back.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testbed/site/SiteServer.h"

namespace quillmar::e2e {

// quillmar-site serving `root` (made when missing), started on a free port.
std::unique_ptr<site::SiteServer> startSite(const std::string& root);

// A report as quillmar-site recorded it.
struct Report {
    std::string kind;  // "clientinfo" or "installlog"
    std::string query;
    std::map<std::string, std::string> fields;
    std::string message;  // the decoded result message of an install report
};
std::vector<Report> siteReports(const site::SiteServer& site);

// The install reports among `reports`.
std::vector<Report> installReportsOf(const std::vector<Report>& reports);
// Their result codes, in order ("2", "3", "0").
std::vector<std::string> resultCodesOf(const std::vector<Report>& reports);
// Each as "<code>:<message>" ("0:설치성공").
std::vector<std::string> resultsOf(const std::vector<Report>& reports);

}  // namespace quillmar::e2e
