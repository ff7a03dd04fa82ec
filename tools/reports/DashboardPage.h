#pragma once
// The dashboard: one HTML page with the charts drawn as SVG, each chart linking to the JSON
// and CSV of its table.
#include <map>
#include <string>

#include "tools/reports/ReportTable.h"

namespace quillmar::reports {

struct DashboardView {
    // Every table of DashboardData by name, and "rejections".
    std::map<std::string, ReportTable> tables;
    long long bucketSeconds = 3600;
    // Appended to every link of the page ("" or "token=...").
    std::string linkQuery;
};

std::string dashboardPage(const DashboardView& view);

}  // namespace quillmar::reports
