// The dashboard in a real browser: headless Chromium loads the page behind its token and its
// screenshot shows every chart, in the colours the page draws them with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <httplib.h>

#include <map>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/tools/reports/PluginQueries.h"
#include "tools/reports/ReportsServer.h"

namespace {

using namespace quillmar::reports;
using quillmar::testing::clientInfoQuery;
using quillmar::testing::installLogQuery;
using quillmar::testing::runProcess;
using quillmar::testing::TempDir;

// The Chromium program the test drives; without it the test is skipped.
const char* const kChromium = "/usr/bin/chromium";

// Pixels of each colour in the picture.
std::map<std::string, long> pixelCounts(const std::string& picture,
                                        const std::vector<std::string>& colours) {
    std::vector<std::string> argv = {"/usr/bin/python3", QUILLMAR_PIXEL_COUNTS, picture};
    argv.insert(argv.end(), colours.begin(), colours.end());
    const auto result = runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, long> counts;
    std::istringstream lines(result.out);
    std::string colour;
    long count = 0;
    while (lines >> colour >> count) counts[colour] = count;
    return counts;
}

TEST(DashboardInBrowser, ChromiumShowsEveryChart) {
    // Skips unless Chromium is present and executable, printing a notice so the skip is seen in
    // the log.
    if (access(kChromium, X_OK) != 0) {
        std::fprintf(stderr,
                     "\n*** SKIPPED: %s is not installed (scripts/setup.sh installs it) ***\n\n",
                     kChromium);
        GTEST_SKIP() << kChromium << " is not installed";
    }
    TempDir folder;
    ReportsOptions options;
    options.database = folder.file("reports.sqlite");
    options.dashboardAddress = "127.0.0.1";
    // The dashboard is served on loopback and behind a token, which the page address below must
    // carry.
    options.dashboardToken = "dashboard-token";
    ReportsServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;

    httplib::Client client(server.baseUrl());
    // The queries are already URL-encoded by the plug-in's own helpers, so the client must not
    // encode them again.
    client.set_url_encode(false);
    const struct {
        const char* os;
        const char* systemType;
        int outcome;
    } clients[] = {{"Mac OS X 10.9.5", "64", 0},
                   {"Mac OS X 10.9.5", "64", 1},
                   {"Mac OS X 10.6.8", "32", 4},
                   {"Mac OS X 10.10", "64", 0}};
    for (const auto& c : clients) {
        auto answer =
            client.Get("/clientinfo?" + clientInfoQuery(c.os, "Safari", "601.7.8", c.systemType));
        ASSERT_TRUE(answer && answer->status == 200);
        // The client sequence number is taken from the body after its last '='.
        const std::string seq = answer->body.substr(answer->body.rfind('=') + 1);
        for (const char* module : {"KeyGuard", "NetShield"}) {
            // Every module starts with a download request, then either fails to download or
            // downloads and goes on to install or fail to install.
            std::vector<std::pair<int, std::string>> steps = {{2, "다운로드 요청"}};
            if (c.outcome == 4) {
                steps.push_back({4, "다운로드 실패"});
            } else {
                steps.push_back({3, "다운로드 성공"});
                steps.push_back(c.outcome == 0 ? std::make_pair(0, std::string("설치성공"))
                                               : std::make_pair(1, std::string("설치실패\nlog")));
            }
            for (const auto& [code, message] : steps) {
                ASSERT_EQ(client.Get("/installlog?" + installLogQuery(seq, module, code, message))
                              ->status,
                          200);
            }
        }
    }

    const std::string picture = folder.file("dashboard.png");
    // Headless Chromium writes its profile into the temporary folder and gets HOME pointed there,
    // so it touches nothing outside the test; the window is tall enough to hold every chart, and
    // the run may take up to 120 seconds.
    const auto shot =
        runProcess({kChromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--user-data-dir=" + folder.file("profile"), "--window-size=1000,2400",
                    "--screenshot=" + picture, server.dashboardUrl() + "/?token=dashboard-token"},
                   {{"HOME", folder.path()}}, {}, std::chrono::seconds(120));
    ASSERT_EQ(shot.exitCode, 0) << shot.err;

    // The page's colours: the modules' road, the failures, the three client charts.
    const std::map<std::string, const char*> charts = {
        {"#90a4ae", "requested"},          {"#42a5f5", "downloaded"},
        {"#ff9800", "download failed"},    {"#2e7d32", "installed"},
        {"#d32f2f", "install failed"},     {"#5c6bc0", "clients by system"},
        {"#26a69a", "clients by browser"}, {"#8d6e63", "clients by system type"}};
    std::vector<std::string> colours;
    for (const auto& [colour, what] : charts) colours.push_back(colour);
    const auto counts = pixelCounts(picture, colours);
    for (const auto& [colour, what] : charts) {
        SCOPED_TRACE(what);
        // A bar of the smallest chart is hundreds of pixels; a stray pixel of text is not.
        EXPECT_GT(counts.at(colour), 300) << colour;
    }
}

}  // namespace
