#pragma once
// What every end-to-end scenario shares: catalogues signed with the build's demo signer (the
// root compiled into the plug-in), quillmar-site started in-process over a folder, the reports
// it recorded read back, and page script literals.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/site/SiteServer.h"

namespace quillmar::e2e {

// DER PKCS#7 signed data around `content`, signed with the build's demo signer.
std::string signWithDemoSigner(const std::string& content);
// The base64 text a page passes as "axinfo" ("" for no bytes).
std::string base64(const std::string& bytes);
// `content` signed with the demo signer, as the page passes it.
std::string demoSignedAxinfo(const std::string& content);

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

// `text` as a JavaScript string literal.
std::string jsString(const std::string& text);

}  // namespace quillmar::e2e
