#pragma once
// Every report an end-to-end scenario's site received, delivered again to the quillmar-reports
// services the ctest fixture "e2e_reports" runs (one on SQLite, one on PostgreSQL), so that a
// check after the suites can show they hold every one. The plug-in itself still talks only to
// the scenario's site, with its answers and its faults.
//
// Active when QUILLMAR_E2E_REPORTS names the fixture's folder: its "services" file lists the
// services ("sqlite URL", "postgresql URL"); each forward is appended to its "ledger.jsonl".
#include <string>

#include "testbed/site/SiteServer.h"

namespace quillmar::e2e {

// The fixture's folder, or "" when no fixture runs.
std::string reportsFixtureFolder();

// Sends each report `site` recorded, its query exactly as received, to every service, and fails
// the running test (gtest) when one is not answered as quillmar-reports must answer it: stored
// and acknowledged, or refused where the report cannot be one a plug-in sends to it.
void forwardSiteReports(const site::SiteServer& site);

}  // namespace quillmar::e2e
