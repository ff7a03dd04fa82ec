// Quillmar in a real browser: QtWebKit (WebKit's own NPAPI) loads the built bundle through the
// bridge, runs pages served by quillmar-site, and installs into the build's system root. Where
// a scenario also runs in quillmar-host, the ordered page callbacks and the site's reports of
// both browsers are compared: the real browser is the judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/InstallScenario.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPki.h"

using e2e::BundleSpec;
using e2e::InstallScenario;
using e2e::ObjectSpec;
using e2e::PageOptions;
using e2e::PageRun;
using Lines = std::vector<std::string>;

namespace {

bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool containsPrefix(const Lines& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

std::string lastOf(const Lines& lines) {
    return lines.empty() ? "" : lines.back();
}

// The page's callback lines, without progress and without the browser's own closing line.
Lines callbacks(const PageRun& run) {
    Lines lines = run.pageWithoutProgress();
    lines.erase(std::remove(lines.begin(), lines.end(), "CLOSE"), lines.end());
    return lines;
}

class BrowserE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (!InstallScenario::browserAvailable()) GTEST_SKIP() << "quillmar-browser not built";
    }

    // Runs the page in quillmar-host, removes what it installed, then runs it in
    // quillmar-browser; the reports of each run are kept apart.
    void runInBoth(InstallScenario& scenario, const std::string& axinfo,
                   const std::vector<std::string>& bundles, const PageOptions& options) {
        host = scenario.runPage(axinfo, options);
        hostReports = scenario.installReports();
        for (const auto& bundle : bundles) scenario.removeInstalledBundle(bundle);
        browser = scenario.runBrowserPage(axinfo, options);
        browserReports = scenario.installReports();
        browserReports.erase(browserReports.begin(),
                             browserReports.begin() + static_cast<long>(hostReports.size()));
    }

    void expectSameInBoth() {
        EXPECT_EQ(browser.process.exitCode, 0) << browser.process.err << browser.process.out;
        EXPECT_EQ(host.process.exitCode, 0) << host.process.err;
        EXPECT_EQ(callbacks(browser), callbacks(host));
        EXPECT_EQ(browserReports, hostReports);
    }

    PageRun host, browser;
    Lines hostReports, browserReports;
};

// One object installed in the real browser, with the same callbacks and reports as in
// quillmar-host; a second page load finds it installed through navigator.
TEST_F(BrowserE2E, OneObjectInstalledThenFoundInstalled) {
    InstallScenario scenario;
    const std::string digest =
        scenario.addPluginPackage("One.pkg", {"QmBrOne", "application/x-qm-br-one", "1.0.0.2"});
    const Lines hashes = {digest};
    const std::string axinfo = scenario.signedCatalogue(
        {{"One", "application/x-qm-br-one", "1.0.0.2", "/One.pkg"}}, &hashes);
    runInBoth(scenario, axinfo, {"QmBrOne"}, PageOptions());
    expectSameInBoth();
    EXPECT_EQ(browserReports, (Lines{"2:다운로드 요청", "3:다운로드 성공", "0:설치성공"}));
    EXPECT_EQ(lastOf(callbacks(browser)), "QM_complete");
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmBrOne"));

    const PageRun second = scenario.runBrowserPage(axinfo);
    ASSERT_EQ(second.process.exitCode, 0) << second.process.err;
    EXPECT_TRUE(contains(second.page, "GetUninstalledCnt 0")) << second.process.out;
    EXPECT_TRUE(contains(second.page, "QM_complete"));
    EXPECT_EQ(scenario.installReports().size(), 2 * hostReports.size());
}

// A module installed during the session becomes visible to the page's own
// navigator.plugins.refresh(), even where the plug-in asks for no rescan itself (it asks none
// for Opera): the browser brings its plug-in folder in step first.
TEST_F(BrowserE2E, RefreshFindsAModuleInstalledDuringTheSession) {
    InstallScenario scenario;
    scenario.addPluginPackage("Fresh.pkg", {"QmBrFresh", "application/x-qm-br-fresh", "1"});
    const std::string axinfo = scenario.signedCatalogue(
        {{"Fresh", "application/x-qm-br-fresh", "1", "/Fresh.pkg", "", "ignore"}});
    PageOptions options;
    options.browser = "opera/12.16";
    options.script = R"JS(
var complete = QM_complete;
QM_complete = function () {
  navigator.plugins.refresh(false);
  log("FOUND " + !!navigator.mimeTypes["application/x-qm-br-fresh"]);
  complete();
};
)JS";
    const PageRun run = scenario.runBrowserPage(axinfo, options);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmBrFresh"));
    EXPECT_TRUE(contains(run.page, "FOUND true")) << run.process.out;
}

// The download address answers 404; the backup address delivers.
TEST_F(BrowserE2E, BackupAddressAfterAnErrorStatus) {
    InstallScenario scenario;
    scenario.addPluginPackage("Backup.pkg", {"QmBrBackup", "application/x-qm-br-backup", "1"});
    const std::string axinfo = scenario.signedCatalogue(
        {{"Backup", "application/x-qm-br-backup", "1", "/missing.pkg", "/Backup.pkg", "ignore"}});
    runInBoth(scenario, axinfo, {"QmBrBackup"}, PageOptions());
    expectSameInBoth();
    EXPECT_EQ(browserReports,
              (Lines{"2:다운로드 요청", "4:다운로드 실패", "3:다운로드 성공", "0:설치성공"}));
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmBrBackup"));
}

// A catalogue signed under another root is refused with its code, and nothing is requested.
TEST_F(BrowserE2E, CatalogueSignedByAnotherRootIsRefused) {
    InstallScenario scenario;
    TestPki::Identity root = TestPki::makeRoot("Stranger Root");
    TestPki::Identity signer = TestPki::makeIssued("Stranger Signer", root);
    scenario.addPluginPackage("Odd.pkg", {"QmBrOdd", "application/x-qm-br-odd", "1"});
    const std::string xml = "<?xml version=\"1.0\"?><MacPluginInstallInfo></MacPluginInstallInfo>";
    const std::string axinfo =
        quillmar::e2e::base64(TestPki::signDer(xml, signer, {root.cert.get()}));
    PageOptions options;
    options.closeAfterScript = true;
    runInBoth(scenario, axinfo, {}, options);
    expectSameInBoth();
    EXPECT_TRUE(contains(browser.page, "SetConfigure axinfo 319")) << browser.process.out;
    EXPECT_TRUE(browserReports.empty());
    EXPECT_EQ(scenario.site().hits("/Odd.pkg"), 0u);
}

// A digest outside the hash list under "confirm": the browser's own confirm dialog is asked
// and answered no, so the object is refused and reported.
TEST_F(BrowserE2E, DigestOutsideTheListAnsweredNo) {
    InstallScenario scenario;
    scenario.addPluginPackage("Hash.pkg", {"QmBrHash", "application/x-qm-br-hash", "1"});
    const Lines hashes = {"0123456789012345678901234567890123456789"};
    const std::string axinfo = scenario.signedCatalogue(
        {{"Hash", "application/x-qm-br-hash", "1", "/Hash.pkg", "", "confirm"}}, &hashes);
    PageOptions options;
    options.hostArguments = {"--confirm", "no"};
    runInBoth(scenario, axinfo, {}, options);
    expectSameInBoth();
    EXPECT_TRUE(containsPrefix(
        quillmar::testing::linesStartingWith(browser.process.out, "confirm: "), "confirm: "))
        << browser.process.out;
    EXPECT_EQ(lastOf(browserReports), "1:서명 검증 오류:" + scenario.site().url("/Hash.pkg"));
    EXPECT_FALSE(InstallScenario::bundleInstalled("QmBrHash"));
}

// The plug-in list a real browser's navigator gives: an installed module of the wanted
// version counts as installed, an older one as to be updated.
TEST_F(BrowserE2E, PluginListFromNavigator) {
    InstallScenario scenario;
    scenario.addPluginPackage("Current.pkg",
                              {"QmBrCurrent", "application/x-qm-br-current", "2.0.0.0"});
    scenario.addPluginPackage("Old.pkg", {"QmBrOld", "application/x-qm-br-old", "1.0.0.0"});
    scenario.installBundleDirectly({"QmBrCurrent", "application/x-qm-br-current", "2.0.0.0"});
    scenario.installBundleDirectly({"QmBrOld", "application/x-qm-br-old", "1.0.0.0"});
    const std::string axinfo = scenario.signedCatalogue(
        {{"Current", "application/x-qm-br-current", "2.0.0.0", "/Current.pkg", "", "ignore"},
         {"Old", "application/x-qm-br-old", "2.0.0.0", "/Old.pkg", "", "ignore"}});
    PageOptions options;
    options.show = false;
    options.closeAfterScript = true;
    options.script = "log(\"LIST \" + pluginInfo2JSON());";
    const PageRun run = scenario.runBrowserPage(axinfo, options);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_TRUE(contains(run.page, "GetUninstalledCnt 1")) << run.process.out;
    const std::string list =
        lastOf(quillmar::testing::linesStartingWith(run.process.out, "PAGE LIST "));
    EXPECT_NE(
        list.find("{\"name\":\"NORVEXA Quillmar20\",\"filename\":\"Quillmar.so\","
                  "\"description\":\"NORVEXA Quillmar20 1.1.0.2 version:1.1.0.2\","
                  "\"version\":\"1.1.0.2\",\"mimetypes\":[\"application/x-quillmar20-plugin\"]}"),
        std::string::npos)
        << list;
    EXPECT_NE(list.find("\"name\":\"QmBrOld\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"version\":\"2.0.0.0\""), std::string::npos) << list;
}

// The page navigates away while a package is still arriving: WebKit ends the plug-in's streams,
// refuses its requests, then destroys it. The browser survives and the next page loads.
TEST_F(BrowserE2E, PageNavigatedAwayMidDownload) {
    InstallScenario scenario;
    scenario.addPluginPackage("Slow.pkg", {"QmBrSlow", "application/x-qm-br-slow", "1"});
    scenario.addPluginPackage("Next.pkg", {"QmBrNext", "application/x-qm-br-next", "1"});
    quillmar::site::Fault slow;
    slow.trickleBytes = 512;
    slow.trickleDelay = std::chrono::milliseconds(100);
    scenario.site().setFault("/Slow.pkg", slow);
    scenario.addSiteFile("away.html",
                         "<html><body><script>console.log('PAGE AWAY'); window.close();"
                         "</script></body></html>");
    const std::string axinfo = scenario.signedCatalogue(
        {{"Slow", "application/x-qm-br-slow", "1", "/Slow.pkg", "/Slow.pkg", "ignore"},
         {"Next", "application/x-qm-br-next", "1", "/Next.pkg", "", "ignore"}});
    PageOptions options;
    options.script = R"JS(
var leaving = false;
QM_setInstallProgress = function (percent) {
  if (percent > 0 && percent < 100 && !leaving) {
    leaving = true;
    log("LEAVE");
    location.href = "/away.html";
  }
};
)JS";
    const PageRun run = scenario.runBrowserPage(axinfo, options);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err << run.process.out;
    EXPECT_TRUE(contains(run.page, "LEAVE"));
    EXPECT_TRUE(contains(run.page, "AWAY"));
    // The plug-in ends its run once the browser refuses a package after a report: no page
    // callback of completion, nothing fetched for the next object, nothing more reported.
    EXPECT_NE(run.process.out.find("[A] the browser refuses every request; the install run ends"),
              std::string::npos);
    EXPECT_FALSE(contains(run.page, "QM_complete"));
    EXPECT_EQ(scenario.site().hits("/Next.pkg"), 0u);
    EXPECT_EQ(scenario.installReports(), (Lines{"2:다운로드 요청"}));

    // quillmar-host, its page destroying the plug-in at the same point, ends the same way.
    PageOptions hostOptions;
    hostOptions.script = R"JS(
var leaving = false;
QM_setInstallProgress = function (percent) {
  if (percent > 0 && percent < 100 && !leaving) {
    leaving = true;
    log("LEAVE " + host.destroy(qm));
  }
};
)JS";
    const PageRun hostRun = scenario.runPage(axinfo, hostOptions);
    EXPECT_EQ(hostRun.process.exitCode, 0) << hostRun.process.err;
    EXPECT_TRUE(contains(hostRun.page, "LEAVE true")) << hostRun.process.out;
    EXPECT_FALSE(contains(hostRun.page, "QM_complete"));
    EXPECT_EQ(scenario.site().hits("/Next.pkg"), 0u);
    EXPECT_EQ(scenario.installReports(), (Lines{"2:다운로드 요청", "2:다운로드 요청"}));
    EXPECT_FALSE(InstallScenario::bundleInstalled("QmBrSlow"));
    EXPECT_FALSE(InstallScenario::bundleInstalled("QmBrNext"));
}

// The page reloads itself while a package is arriving: the first run ends with the page, the
// reloaded page starts a run of its own and installs the object.
TEST_F(BrowserE2E, PageReloadedDuringARun) {
    InstallScenario scenario;
    scenario.addPluginPackage("Again.pkg", {"QmBrAgain", "application/x-qm-br-again", "1"});
    quillmar::site::Fault slow;
    slow.trickleBytes = 512;
    slow.trickleDelay = std::chrono::milliseconds(50);
    scenario.site().setFault("/Again.pkg", slow);
    const std::string axinfo = scenario.signedCatalogue(
        {{"Again", "application/x-qm-br-again", "1", "/Again.pkg", "", "ignore"}});
    PageOptions options;
    // The first load reloads at the first progress; the reloaded one (marked in the session's
    // storage) lets its run finish.
    options.script = R"JS(
var reloaded = sessionStorage.getItem("reloaded") === "yes";
log(reloaded ? "SECOND LOAD" : "FIRST LOAD");
QM_setInstallProgress = function (percent) {
  if (!reloaded && percent > 0 && percent < 100) {
    reloaded = true;
    sessionStorage.setItem("reloaded", "yes");
    log("RELOAD");
    location.reload();
  }
};
)JS";
    const PageRun run = scenario.runBrowserPage(axinfo, options);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err << run.process.out;
    const Lines page = callbacks(run);
    const auto reload = std::find(page.begin(), page.end(), "RELOAD");
    const auto second = std::find(page.begin(), page.end(), "SECOND LOAD");
    ASSERT_NE(reload, page.end()) << run.process.out;
    ASSERT_NE(second, page.end()) << run.process.out;
    EXPECT_LT(reload, second);
    EXPECT_EQ(lastOf(page), "QM_complete");
    EXPECT_EQ(std::count(page.begin(), page.end(), "QM_complete"), 1);
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmBrAgain"));
    EXPECT_EQ(lastOf(scenario.installReports()), "0:설치성공");
}

// The session's end: a page that closes itself gives 0 and the screenshot of the page as it
// stands; a page that never closes gives 124 at the time limit; a page that cannot be loaded
// gives 1.
TEST_F(BrowserE2E, ExitStatusTellsAClosedPageFromATimeOut) {
    quillmar::testing::TempDir dir;
    const std::string closing = dir.write("closing.html",
                                          "<html><body><h1>Quillmar</h1><script>"
                                          "setTimeout(function () { window.close(); }, 0);"
                                          "</script></body></html>");
    const std::string staying = dir.write("staying.html", "<html><body>still here</body></html>");
    const std::string screenshot = dir.file("page.png");
    const std::map<std::string, std::string> headless = {{"DISPLAY", ""}};
    auto browser = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUILLMAR_BROWSER_PROGRAM_FOR_TESTS);
        return quillmar::testing::runProcess(arguments, headless, {}, std::chrono::seconds(120));
    };
    const auto closed =
        browser({"file://" + closing, "--timeout", "60", "--screenshot", screenshot});
    EXPECT_EQ(closed.exitCode, 0) << closed.err;
    EXPECT_EQ(quillmar::testing::readFile(screenshot).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto timedOut = browser({"file://" + staying, "--timeout", "1"});
    EXPECT_EQ(timedOut.exitCode, 124) << timedOut.err;
    EXPECT_NE(timedOut.out.find("page: time limit reached"), std::string::npos);
    const auto missing = browser({"file://" + dir.file("missing.html"), "--timeout", "60"});
    EXPECT_EQ(missing.exitCode, 1) << missing.err;
}

}  // namespace
