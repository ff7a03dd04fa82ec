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

#include "tests/e2e/Scenario.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPki.h"
#include "tests/support/TextLines.h"

namespace quillmar::e2e {
namespace {

bool containsPrefix(const Lines& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// The page's callback lines, without progress and without the browser's own closing line.
Lines callbacks(const PageRun& run) {
    Lines lines = run.pageWithoutProgress();
    lines.erase(std::remove(lines.begin(), lines.end(), "CLOSE"), lines.end());
    return lines;
}

// Page script that runs `action` once, at the first progress of a package still on its way.
std::string whilePackageArrives(const std::string& action) {
    return "var leaving = false;\n"
           "QM_setInstallProgress = function (percent) {\n"
           "  if (percent > 0 && percent < 100 && !leaving) {\n"
           "    leaving = true;\n    " +
           action + "\n  }\n};\n";
}

class BrowserE2E : public Scenario {
protected:
    void SetUp() override {
        if (!browserAvailable()) GTEST_SKIP() << "quillmar-browser not built";
        Scenario::SetUp();
    }

    void runInBoth(const std::string& axinfo, const std::vector<std::string>& bundles,
                   const RunOptions& options) {
        host = run(axinfo, options);
        hostReports = results();
        for (const auto& bundle : bundles) removeInstalledBundle(bundle);
        browser = runInBrowser(axinfo, options);
        browserReports = results();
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
    const std::string digest = addPluginPackage("One.pkg", bundleOf("One", "1.0.0.2"));
    const Lines hashes = {digest};
    const std::string axinfo =
        signedAxinfo(listingHashes({objectAt("One", "1.0.0.2", "/One.pkg")}, hashes));
    runInBoth(axinfo, {"QmE2eOne"}, RunOptions());
    expectSameInBoth();
    EXPECT_EQ(browserReports, (Lines{"2:다운로드 요청", "3:다운로드 성공", "0:설치성공"}));
    EXPECT_EQ(lastOf(callbacks(browser)), "QM_complete");
    EXPECT_TRUE(bundleInstalled("QmE2eOne"));

    const PageRun second = runInBrowser(axinfo);
    ASSERT_EQ(second.process.exitCode, 0) << second.process.err;
    EXPECT_TRUE(contains(second.page, "GetUninstalledCnt 0")) << second.process.out;
    EXPECT_TRUE(contains(second.page, "QM_complete"));
    EXPECT_EQ(results().size(), 2 * hostReports.size());
}

// A module installed during the session becomes visible to the page's own
// navigator.plugins.refresh(), even where the plug-in asks for no rescan itself (it asks none
// for Opera): the browser brings its plug-in folder in step first.
TEST_F(BrowserE2E, RefreshFindsAModuleInstalledDuringTheSession) {
    addPluginPackage("Fresh.pkg", bundleOf("Fresh", "1"));
    const std::string axinfo =
        signedAxinfo(Catalogue({objectAt("Fresh", "1", "/Fresh.pkg", "", "ignore")}));
    RunOptions options;
    options.browser = "opera/12.16";
    options.script = R"JS(
var complete = QM_complete;
QM_complete = function () {
  navigator.plugins.refresh(false);
  log("FOUND " + !!navigator.mimeTypes["application/x-qm-e2e-fresh"]);
  complete();
};
)JS";
    const PageRun visit = runInBrowser(axinfo, options);
    ASSERT_EQ(visit.process.exitCode, 0) << visit.process.err;
    EXPECT_TRUE(bundleInstalled("QmE2eFresh"));
    EXPECT_TRUE(contains(visit.page, "FOUND true")) << visit.process.out;
}

// The download address answers 404; the backup address delivers.
TEST_F(BrowserE2E, BackupAddressAfterAnErrorStatus) {
    addPluginPackage("Backup.pkg", bundleOf("Backup", "1"));
    const std::string axinfo =
        signedAxinfo(Catalogue({objectAt("Backup", "1", "/missing.pkg", "/Backup.pkg", "ignore")}));
    runInBoth(axinfo, {"QmE2eBackup"}, RunOptions());
    expectSameInBoth();
    EXPECT_EQ(browserReports,
              (Lines{"2:다운로드 요청", "4:다운로드 실패", "3:다운로드 성공", "0:설치성공"}));
    EXPECT_TRUE(bundleInstalled("QmE2eBackup"));
}

// Log servers named relative to the page ("//host/clientinfo", a path beside the page with a
// query), the page's own address as "domain" and a relative package address: both browsers
// resolve them against the page, so the site gets the client information and every install
// report.
TEST_F(BrowserE2E, RelativeAddressesReachThePagesSite) {
    addPluginPackage("Rel.pkg", bundleOf("Rel", "1"));
    CatalogueObject object = objectAt("Rel", "1", "/Rel.pkg", "", "ignore");
    object.downloadUrl = "/Rel.pkg";
    RunOptions options;
    options.domain = "location.href";
    options.clientInfoSendUrl = "SITE.replace(/^http:/, \"\") + \"/clientinfo\"";  // "//host/..."
    options.installLogSendUrl = "\"installlog?site=relative\"";
    runInBoth(signedAxinfo({{object}}), {"QmE2eRel"}, options);
    expectSameInBoth();
    EXPECT_EQ(browserReports, (Lines{"2:다운로드 요청", "3:다운로드 성공", "0:설치성공"}));
    EXPECT_EQ(m_site->hits("/clientinfo"), 2u);
    for (const auto& report : installReports()) {
        EXPECT_EQ(report.fields.at("site"), "relative") << report.query;
        EXPECT_FALSE(report.fields.at("clientSeq").empty()) << report.query;
    }
    EXPECT_TRUE(bundleInstalled("QmE2eRel"));
}

// No install-log server (""): the reports go to the page's own address, which answers, so a
// failed package is followed by the next object and the run completes in both browsers.
TEST_F(BrowserE2E, EmptyInstallLogServerAfterAFailedPackage) {
    addPluginPackage("After.pkg", bundleOf("After", "1"));
    const std::string axinfo =
        signedAxinfo(Catalogue({objectAt("Lost", "1", "/missing.pkg", "", "ignore"),
                                objectAt("After", "1", "/After.pkg", "", "ignore")}));
    RunOptions options;
    options.installLogSendUrl = "\"\"";
    runInBoth(axinfo, {"QmE2eAfter"}, options);
    expectSameInBoth();
    EXPECT_TRUE(contains(browser.page, "QM_setInstallMessage Download has failed"));
    EXPECT_EQ(lastOf(callbacks(browser)), "QM_complete");
    EXPECT_EQ(m_site->hits("/After.pkg"), 2u);
    EXPECT_TRUE(bundleInstalled("QmE2eAfter"));
}

// The page adds an object to its selection from QM_setInstallStage during the run: the
// change is taken (0), the run under way installs what it started with, and the Show after
// it installs the added object; the same in both browsers.
TEST_F(BrowserE2E, SelectionChangedDuringTheRunAppliesToTheNextRun) {
    addPluginPackage("First.pkg", bundleOf("First", "1"));
    addPluginPackage("Second.pkg", bundleOf("Second", "1"));
    const std::string axinfo =
        signedAxinfo(Catalogue({objectAt("First", "1", "/First.pkg", "", "ignore"),
                                objectAt("Second", "1", "/Second.pkg", "", "ignore")}));
    RunOptions options;
    options.selectObject = "First";
    options.prelude = R"JS(
var selectionChanged = false, completions = 0;
function QM_setInstallStage(stage) {
  log("QM_setInstallStage " + stage);
  if (!selectionChanged) {
    selectionChanged = true;
    log("selectobject " + qm.SetConfigure("selectobject", "First,Second"));
  }
}
function QM_complete() {
  log("QM_complete");
  if (completions++ == 0) setTimeout(function () { log("Show again " + qm.Show()); }, 0);
  else pageDone();
}
)JS";
    runInBoth(axinfo, {"QmE2eFirst", "QmE2eSecond"}, options);
    expectSameInBoth();
    EXPECT_TRUE(contains(browser.page, "selectobject 0")) << browser.process.out;
    EXPECT_TRUE(contains(browser.page, "Show again 0")) << browser.process.out;
    std::vector<std::string> objects;
    for (const auto& report : installReports()) objects.push_back(report.fields.at("objectName"));
    const std::vector<std::string> perRun = {"First",  "First",  "First",
                                             "Second", "Second", "Second"};
    std::vector<std::string> twice = perRun;
    twice.insert(twice.end(), perRun.begin(), perRun.end());
    EXPECT_EQ(objects, twice);
    EXPECT_TRUE(bundleInstalled("QmE2eFirst"));
    EXPECT_TRUE(bundleInstalled("QmE2eSecond"));
}

// A catalogue signed under another root is refused with its code, and nothing is requested.
TEST_F(BrowserE2E, CatalogueSignedByAnotherRootIsRefused) {
    TestPki::Identity root = TestPki::makeRoot("Stranger Root");
    TestPki::Identity signer = TestPki::makeIssued("Stranger Signer", root);
    addPluginPackage("Odd.pkg", bundleOf("Odd", "1"));
    const std::string xml = "<?xml version=\"1.0\"?><MacPluginInstallInfo></MacPluginInstallInfo>";
    const std::string axinfo = base64(TestPki::signDer(xml, signer, {root.cert.get()}));
    RunOptions options;
    options.closeAfterScript = true;
    runInBoth(axinfo, {}, options);
    expectSameInBoth();
    EXPECT_TRUE(contains(browser.page, "SetConfigure axinfo 319")) << browser.process.out;
    EXPECT_TRUE(browserReports.empty());
    EXPECT_EQ(m_site->hits("/Odd.pkg"), 0u);
}

// A digest outside the hash list under "confirm": the browser's own confirm dialog is asked
// and answered no, so the object is refused and reported.
TEST_F(BrowserE2E, DigestOutsideTheListAnsweredNo) {
    addPluginPackage("Hash.pkg", bundleOf("Hash", "1"));
    const Lines hashes = {"0123456789012345678901234567890123456789"};
    const std::string axinfo =
        signedAxinfo(listingHashes({objectAt("Hash", "1", "/Hash.pkg", "", "confirm")}, hashes));
    RunOptions options;
    options.hostArguments = {"--confirm", "no"};
    runInBoth(axinfo, {}, options);
    expectSameInBoth();
    EXPECT_TRUE(
        containsPrefix(testing::linesStartingWith(browser.process.out, "confirm: "), "confirm: "))
        << browser.process.out;
    EXPECT_EQ(lastOf(browserReports), "1:서명 검증 오류:" + m_site->url("/Hash.pkg"));
    EXPECT_FALSE(bundleInstalled("QmE2eHash"));
}

// The plug-in list a real browser's navigator gives: an installed module of the wanted
// version counts as installed, an older one as to be updated.
TEST_F(BrowserE2E, PluginListFromNavigator) {
    addPluginPackage("Current.pkg", bundleOf("Current", "2.0.0.0"));
    addPluginPackage("Old.pkg", bundleOf("Old", "1.0.0.0"));
    installBundleDirectly(bundleOf("Current", "2.0.0.0"));
    installBundleDirectly(bundleOf("Old", "1.0.0.0"));
    const std::string axinfo =
        signedAxinfo(Catalogue({objectAt("Current", "2.0.0.0", "/Current.pkg", "", "ignore"),
                                objectAt("Old", "2.0.0.0", "/Old.pkg", "", "ignore")}));
    RunOptions options;
    options.show = false;
    options.closeAfterScript = true;
    options.script = "log(\"LIST \" + pluginInfo2JSON());";
    const PageRun visit = runInBrowser(axinfo, options);
    ASSERT_EQ(visit.process.exitCode, 0) << visit.process.err;
    EXPECT_TRUE(contains(visit.page, "GetUninstalledCnt 1")) << visit.process.out;
    const std::string list = lastOf(testing::linesStartingWith(visit.process.out, "PAGE LIST "));
    EXPECT_NE(
        list.find("{\"name\":\"NORVEXA Quillmar20\",\"filename\":\"Quillmar.so\","
                  "\"description\":\"NORVEXA Quillmar20 1.1.0.2 version:1.1.0.2\","
                  "\"version\":\"1.1.0.2\",\"mimetypes\":[\"application/x-quillmar20-plugin\"]}"),
        std::string::npos)
        << list;
    EXPECT_NE(list.find("\"name\":\"QmE2eOld\""), std::string::npos) << list;
    EXPECT_NE(list.find("\"version\":\"2.0.0.0\""), std::string::npos) << list;
}

// The page navigates away while a package is still arriving: WebKit ends the plug-in's streams,
// refuses its requests, then destroys it. The browser survives and the next page loads.
TEST_F(BrowserE2E, PageNavigatedAwayMidDownload) {
    addPluginPackage("Slow.pkg", bundleOf("Slow", "1"));
    addPluginPackage("Next.pkg", bundleOf("Next", "1"));
    site::Fault slow;
    slow.trickleBytes = 512;
    slow.trickleDelay = std::chrono::milliseconds(100);
    m_site->setFault("/Slow.pkg", slow);
    addSiteFile("away.html",
                "<html><body><script>console.log('PAGE AWAY'); window.close();"
                "</script></body></html>");
    const std::string axinfo =
        signedAxinfo(Catalogue({objectAt("Slow", "1", "/Slow.pkg", "/Slow.pkg", "ignore"),
                                objectAt("Next", "1", "/Next.pkg", "", "ignore")}));
    RunOptions options;
    options.script = whilePackageArrives("log(\"LEAVE\"); location.href = \"/away.html\";");
    const PageRun visit = runInBrowser(axinfo, options);
    ASSERT_EQ(visit.process.exitCode, 0) << visit.process.err << visit.process.out;
    EXPECT_TRUE(contains(visit.page, "LEAVE"));
    EXPECT_TRUE(contains(visit.page, "AWAY"));
    // The plug-in ends its run once the browser refuses a package after a report: no page
    // callback of completion, nothing fetched for the next object, nothing more reported.
    EXPECT_NE(visit.process.out.find("[A] the browser refuses every request; the install run ends"),
              std::string::npos);
    EXPECT_FALSE(contains(visit.page, "QM_complete"));
    EXPECT_EQ(m_site->hits("/Next.pkg"), 0u);
    EXPECT_EQ(results(), (Lines{"2:다운로드 요청"}));

    // quillmar-host, its page destroying the plug-in at the same point, ends the same way.
    RunOptions hostOptions;
    hostOptions.script = whilePackageArrives("log(\"LEAVE \" + host.destroy(qm));");
    const PageRun hostRun = run(axinfo, hostOptions);
    EXPECT_EQ(hostRun.process.exitCode, 0) << hostRun.process.err;
    EXPECT_TRUE(contains(hostRun.page, "LEAVE true")) << hostRun.process.out;
    EXPECT_FALSE(contains(hostRun.page, "QM_complete"));
    EXPECT_EQ(m_site->hits("/Next.pkg"), 0u);
    EXPECT_EQ(results(), (Lines{"2:다운로드 요청", "2:다운로드 요청"}));
    EXPECT_FALSE(bundleInstalled("QmE2eSlow"));
    EXPECT_FALSE(bundleInstalled("QmE2eNext"));
}

// The page reloads itself while a package is arriving: the first run ends with the page, the
// reloaded page starts a run of its own and installs the object.
TEST_F(BrowserE2E, PageReloadedDuringARun) {
    addPluginPackage("Again.pkg", bundleOf("Again", "1"));
    site::Fault slow;
    slow.trickleBytes = 512;
    slow.trickleDelay = std::chrono::milliseconds(50);
    m_site->setFault("/Again.pkg", slow);
    const std::string axinfo =
        signedAxinfo(Catalogue({objectAt("Again", "1", "/Again.pkg", "", "ignore")}));
    RunOptions options;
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
    const PageRun visit = runInBrowser(axinfo, options);
    ASSERT_EQ(visit.process.exitCode, 0) << visit.process.err << visit.process.out;
    const Lines page = callbacks(visit);
    const auto reload = std::find(page.begin(), page.end(), "RELOAD");
    const auto second = std::find(page.begin(), page.end(), "SECOND LOAD");
    ASSERT_NE(reload, page.end()) << visit.process.out;
    ASSERT_NE(second, page.end()) << visit.process.out;
    EXPECT_LT(reload, second);
    EXPECT_EQ(lastOf(page), "QM_complete");
    EXPECT_EQ(std::count(page.begin(), page.end(), "QM_complete"), 1);
    EXPECT_TRUE(bundleInstalled("QmE2eAgain"));
    EXPECT_EQ(lastOf(results()), "0:설치성공");
}

// The session's end: a page that closes itself gives 0 and the screenshot of the page as it
// stands; a page that never closes gives 124 at the time limit; a page that cannot be loaded
// gives 1.
TEST_F(BrowserE2E, ExitStatusTellsAClosedPageFromATimeOut) {
    testing::TempDir dir;
    const std::string closing = dir.write("closing.html",
                                          "<html><body><h1>Quillmar</h1><script>"
                                          "setTimeout(function () { window.close(); }, 0);"
                                          "</script></body></html>");
    const std::string staying = dir.write("staying.html", "<html><body>still here</body></html>");
    const std::string screenshot = dir.file("page.png");
    const std::map<std::string, std::string> headless = {{"DISPLAY", ""}};
    auto browser = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUILLMAR_BROWSER_PROGRAM_FOR_TESTS);
        return testing::runProcess(arguments, headless, {}, std::chrono::seconds(120));
    };
    const auto closed =
        browser({"file://" + closing, "--timeout", "60", "--screenshot", screenshot});
    EXPECT_EQ(closed.exitCode, 0) << closed.err;
    EXPECT_EQ(testing::readFile(screenshot).substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto timedOut = browser({"file://" + staying, "--timeout", "1"});
    EXPECT_EQ(timedOut.exitCode, 124) << timedOut.err;
    EXPECT_NE(timedOut.out.find("page: time limit reached"), std::string::npos);
    const auto missing = browser({"file://" + dir.file("missing.html"), "--timeout", "60"});
    EXPECT_EQ(missing.exitCode, 1) << missing.err;
}

}  // namespace
}  // namespace quillmar::e2e
