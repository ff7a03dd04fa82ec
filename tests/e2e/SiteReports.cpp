/*
 * Starts quillmar-site in-process over a folder and reads back the report lines it recorded as
 * Report values. The reports are then narrowed to install reports and rendered as result codes or
 * as "<code>:<message>" strings, so tests can compare whole lists. Order is kept at every step, so
 * the sequence the site recorded is the sequence a test sees.
 */
#include "tests/e2e/SiteReports.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace quillmar::e2e {

std::unique_ptr<site::SiteServer> startSite(const std::string& root) {
    std::filesystem::create_directories(root);
    site::SiteOptions options;
    options.root = root;
    auto site = std::make_unique<site::SiteServer>(options);
    if (site->start() <= 0) throw std::runtime_error("quillmar-site did not start");
    return site;
}

std::vector<Report> siteReports(const site::SiteServer& site) {
    std::vector<Report> found;
    for (const auto& line : site.reports()) {
        Json::Value value;
        std::istringstream in(line);
        // A line that does not parse fails the test but is still turned into a Report.
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr)) << line;
        Report report;
        report.kind = value["report"].asString();
        report.query = value["query"].asString();
        for (const auto& name : value["fields"].getMemberNames()) {
            const Json::Value& field = value["fields"][name];
            // Non-string values become their styled JSON text.
            report.fields[name] = field.isString() ? field.asString() : field.toStyledString();
        }
        if (value["message"].isString()) report.message = value["message"].asString();
        found.push_back(report);
    }
    return found;
}

std::vector<Report> installReportsOf(const std::vector<Report>& reports) {
    std::vector<Report> found;
    for (const auto& report : reports) {
        // Only "installlog" reports are kept; client reports are dropped.
        if (report.kind == "installlog") found.push_back(report);
    }
    return found;
}

std::vector<std::string> resultCodesOf(const std::vector<Report>& reports) {
    std::vector<std::string> codes;
    for (const auto& report : installReportsOf(reports)) {
        // at() throws std::out_of_range when an install report has no resultCode field.
        codes.push_back(report.fields.at("resultCode"));
    }
    return codes;
}

std::vector<std::string> resultsOf(const std::vector<Report>& reports) {
    std::vector<std::string> results;
    for (const auto& report : installReportsOf(reports)) {
        // For example, code "0" and message M give "0:M"; a report without a message gives just
        // "0:".
        results.push_back(report.fields.at("resultCode") + ":" + report.message);
    }
    return results;
}

}  // namespace quillmar::e2e
