// The install manager end to end: quillmar-host runs a page that configures the plug-in with
// a signed catalogue and shows the install list; quillmar-site serves real packages and disk
// images and records the reports; the stand-in installer installs into the system root.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/InstallScenario.h"

using e2e::BundleSpec;
using e2e::InstallScenario;
using e2e::ObjectSpec;
using e2e::PageOptions;
using e2e::PageRun;
using Lines = std::vector<std::string>;

namespace {

// Matches whole lines only; prefix checks elsewhere use rfind(prefix, 0) instead.
bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds the exact QM_setInstallList line for a one-object list, repeating `name` as name,
// objectName and displayName with the description "e2e object <name>". Tests compare whole lines,
// so key order and spacing must match the page's output exactly.
std::string installList(const std::string& name, const std::string& status) {
    return "QM_setInstallList [{\"name\":\"" + name + "\",\"objectName\":\"" + name +
           "\",\"displayName\":\"" + name + "\",\"description\":\"e2e object " + name +
           "\",\"status\":\"" + status + "\"}]";
}

// The six configuration calls, each answered 0, in the order they must open the page's output.
const Lines kConfigured = {
    "SetConfigure browser 0",           "SetConfigure domain 0",
    "SetConfigure clientinfosendurl 0", "SetConfigure installlogsendurl 0",
    "SetConfigure selectobject 0",      "SetConfigure axinfo 0",
};

// Lines after the configuration and the catalogue questions.
Lines fromShow(const PageRun& run) {
    // Progress lines are dropped first, so the comparison does not depend on how many progress
    // callbacks a download produced.
    Lines lines = run.pageWithoutProgress();
    // The first GetAxInfo line ends the catalogue questions; what follows is what Show set off.
    auto show = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("GetAxInfo ", 0) == 0;
    });
    // Without a GetAxInfo line the whole output is returned, so a failing comparison shows every
    // line.
    return show == lines.end() ? lines : Lines(show + 1, lines.end());
}

// One object, everything succeeding: the page's callbacks and the site's reports in order,
// the bundle installed, and a second page load that finds it installed.
TEST(InstallE2E, OneObjectEverythingSucceeding) {
    InstallScenario scenario;
    // The returned digest goes into the hash list so that the downloaded package passes the hash
    // check.
    const std::string digest =
        scenario.addPluginPackage("One.pkg", {"QmE2eOne", "application/x-qm-e2e-one", "1.0.0.2"});
    // The package's digest is the second entry, so the check must search the whole list.
    const Lines hashes = {"0000000000000000000000000000000000000000", digest};
    const std::string axinfo = scenario.signedCatalogue(
        {{"One", "application/x-qm-e2e-one", "1,0,0,2", "/One.pkg"}}, &hashes);

    const PageRun first = scenario.runPage(axinfo);
    ASSERT_EQ(first.process.exitCode, 0) << first.process.err << first.process.out;
    Lines lines = first.pageWithoutProgress();
    // At least eight lines: the six configuration lines, then GetUninstalledCnt and GetAxInfo,
    // before lines[6] and lines[7] are read.
    ASSERT_GE(lines.size(), kConfigured.size() + 2);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6), kConfigured);
    EXPECT_EQ(lines[6], "GetUninstalledCnt 1");
    // lines[7] is the GetAxInfo answer, whose keys are lower case (objectname, installstate),
    // unlike the install list's objectName.
    EXPECT_NE(lines[7].find("\"objectname\":\"One\""), std::string::npos) << lines[7];
    EXPECT_NE(lines[7].find("\"installstate\":false"), std::string::npos) << lines[7];
    // After the catalogue questions, the ready list comes first and Show's own result follows it.
    // Then come the download, working and success states, with the success list expected twice,
    // and completion last.
    const Lines expected = {
        installList("One", "ready"),
        "Show 0",
        "QM_setInstallMessage Downloading...",
        "QM_setInstallStage 1/1",
        installList("One", "download"),
        "QM_setInstallMessage Installing...",
        installList("One", "working"),
        installList("One", "success"),
        installList("One", "success"),
        "QM_setInstallMessage Completed...",
        "QM_complete",
    };
    EXPECT_EQ(fromShow(first), expected);
    // Progress 100 after each of the five successful requests, besides the package's own.
    const std::vector<int> progress = first.progress();
    EXPECT_GE(std::count(progress.begin(), progress.end(), 100), 5);

    const auto reports = scenario.reports();
    // One client report, then the three install reports, in the order the site recorded them.
    ASSERT_EQ(reports.size(), 4u);
    const auto& client = reports[0].fields;
    EXPECT_EQ(reports[0].kind, "clientinfo");
    EXPECT_EQ(client.at("browserInfo"), "6.0.5");
    EXPECT_EQ(client.at("browserName"), "Safari");
    EXPECT_EQ(client.at("browserVersion"), "6");
    // The client report carries clientSeq 0; each install report after it carries 1.
    EXPECT_EQ(client.at("clientSeq"), "0");
    EXPECT_EQ(client.at("platformMajor"), "1010");
    EXPECT_EQ(client.at("platformMinor"), "9");
    EXPECT_FALSE(client.at("osInfo").empty());
    // Either word size is accepted.
    EXPECT_TRUE(client.at("systemType") == "64" || client.at("systemType") == "32");
    // Only the serial's length, 14, is checked, not its content.
    EXPECT_EQ(client.at("userSerial").size(), 14u);
    EXPECT_EQ(scenario.installReports(),
              (Lines{"2:다운로드 요청", "3:다운로드 성공", "0:설치성공"}));
    // Starts at 1 to skip the client report at index 0.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].fields.at("clientSeq"), "1");
        EXPECT_EQ(reports[i].fields.at("objectCLSID"), "application/x-qm-e2e-one");
        EXPECT_EQ(reports[i].fields.at("objectName"), "One");
        // Every install report declares its message encoding, which matters because the messages
        // are non-ASCII text.
        EXPECT_EQ(reports[i].fields.at("messageEncoding"), "UTF-8");
    }
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmE2eOne"));

    // Same catalogue again, now with the bundle in place.
    const PageRun second = scenario.runPage(axinfo);
    ASSERT_EQ(second.process.exitCode, 0) << second.process.err;
    EXPECT_TRUE(contains(second.page, "GetUninstalledCnt 0"));
    // With nothing to install, completion comes before Show's own "Show 0" line, the reverse of
    // the first run.
    EXPECT_EQ(fromShow(second),
              (Lines{"QM_setInstallMessage Completed...", "QM_complete", "Show 0"}));
    // Still four: the second load sends no client report and no install reports.
    EXPECT_EQ(scenario.reports().size(), 4u);
}

// The catalogue's questions: GetAxInfo and GetUninstalledCnt answer as the catalogue and the
// browser's plug-in list say, and nothing is installed without Show.
TEST(InstallE2E, CatalogueQuestionsWithoutShow) {
    InstallScenario scenario;
    // The bundle is version "2.0" and the catalogue says "2,0,0,0"; the later count of 1 covers
    // only Missing, so the two are taken as equal.
    scenario.addPluginPackage("Present.pkg",
                              {"QmE2ePresent", "application/x-qm-e2e-present", "2.0"});
    // Install the present one beforehand, as an earlier visit would have.
    const std::string axinfoPresent = scenario.signedCatalogue(
        {{"Present", "application/x-qm-e2e-present", "2,0,0,0", "/Present.pkg", "", "ignore"}});
    // This first run installs Present, so the two-object catalogue finds it already on the system.
    ASSERT_EQ(scenario.runPage(axinfoPresent).process.exitCode, 0);
    ASSERT_TRUE(InstallScenario::bundleInstalled("QmE2ePresent"));

    const std::string axinfo = scenario.signedCatalogue(
        {{"Present", "application/x-qm-e2e-present", "2,0,0,0", "/Present.pkg", "", "ignore"},
         {"Missing", "application/x-qm-e2e-missing", "1,0,0,0", "/Missing.pkg", "", "ignore"}});
    PageOptions options;
    // The page asks its questions but never calls Show.
    options.show = false;
    const PageRun run = scenario.runPage(axinfo, options);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_TRUE(contains(run.page, "GetUninstalledCnt 1"));
    std::string axInfoLine;
    // Keeps the last GetAxInfo line if the page asked more than once.
    for (const auto& line : run.page) {
        if (line.rfind("GetAxInfo ", 0) == 0) axInfoLine = line;
    }
    const auto present = axInfoLine.find("\"objectname\":\"Present\"");
    const auto missing = axInfoLine.find("\"objectname\":\"Missing\"");
    ASSERT_NE(present, std::string::npos) << axInfoLine;
    ASSERT_NE(missing, std::string::npos) << axInfoLine;
    // Both states must appear, but the test does not tie each one to its object.
    EXPECT_NE(axInfoLine.find("\"installstate\":true"), std::string::npos);
    EXPECT_NE(axInfoLine.find("\"installstate\":false"), std::string::npos);
    // The catalogue's relative path comes back as the site's full URL.
    EXPECT_NE(axInfoLine.find("\"downloadurl\":\"" + scenario.site().url("/Missing.pkg") + "\""),
              std::string::npos);
}

// Gives "" for an empty list, so a check fails with a message instead of calling back() on
// nothing.
std::string lastOf(const Lines& lines) {
    return lines.empty() ? "" : lines.back();
}

// The download fails (404) and the backup address works.
TEST(InstallE2E, FailedDownloadThenWorkingBackup) {
    InstallScenario scenario;
    scenario.addPluginPackage("Backup.pkg", {"QmE2eBackup", "application/x-qm-e2e-backup", "1"});
    // Nothing is served at the download path, so the site answers 404 and the backup path is
    // tried.
    const std::string axinfo = scenario.signedCatalogue(
        {{"Backup", "application/x-qm-e2e-backup", "1", "/missing.pkg", "/Backup.pkg", "ignore"}});
    const PageRun run = scenario.runPage(axinfo);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    // The backup attempt sends no request report of its own: the failure (4) is followed directly
    // by the backup's download success (3).
    EXPECT_EQ(scenario.installReports(),
              (Lines{"2:다운로드 요청", "4:다운로드 실패", "3:다운로드 성공", "0:설치성공"}));
    // The page hears the failure message even though the object ends up installed.
    EXPECT_TRUE(contains(run.page, "QM_setInstallMessage Download has failed"));
    EXPECT_EQ(lastOf(run.page), "QM_complete");
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmE2eBackup"));
}

// A backup address equal to the download address is not tried again.
TEST(InstallE2E, BackupEqualToDownloadIsNotRetried) {
    InstallScenario scenario;
    // No package is added; both addresses name the same missing file.
    const std::string axinfo = scenario.signedCatalogue(
        {{"Same", "application/x-qm-e2e-same", "1", "/missing.pkg", "/missing.pkg", "ignore"}});
    const PageRun run = scenario.runPage(axinfo);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_EQ(scenario.installReports(), (Lines{"2:다운로드 요청", "4:다운로드 실패"}));
    // A single hit shows that the equal backup address was not fetched again.
    EXPECT_EQ(scenario.site().hits("/missing.pkg"), 1u);
    // A failed object still ends the run with QM_complete.
    EXPECT_EQ(lastOf(run.page), "QM_complete");
}

// A failing backup sends no report and the next object follows.
TEST(InstallE2E, FailingBackupMovesToTheNextObject) {
    InstallScenario scenario;
    scenario.addPluginPackage("Next.pkg", {"QmE2eNext", "application/x-qm-e2e-next", "1"});
    // Lost misses on both addresses; Next downloads normally.
    const std::string axinfo = scenario.signedCatalogue(
        {{"Lost", "application/x-qm-e2e-lost", "1", "/missing.pkg", "/gone.pkg", "ignore"},
         {"Next", "application/x-qm-e2e-next", "1", "/Next.pkg", "", "ignore"}});
    const PageRun run = scenario.runPage(axinfo);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    // After Lost's failure (4) nothing is reported for its backup; the following entries are
    // Next's request, download and install.
    EXPECT_EQ(scenario.installReports(),
              (Lines{"2:다운로드 요청", "4:다운로드 실패", "2:다운로드 요청", "3:다운로드 성공",
                     "0:설치성공"}));
    // The backup was fetched exactly once, even though it sent no report.
    EXPECT_EQ(scenario.site().hits("/gone.pkg"), 1u);
    // The stage counts both objects, so Next is stage 2 of 2.
    EXPECT_TRUE(contains(run.page, "QM_setInstallStage 2/2"));
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmE2eNext"));
}

// A package whose digest is not in the hash list: refused under "must", asked under
// "confirm" (yes installs, no refuses), refused without a question under an old Opera.
TEST(InstallE2E, DigestNotInTheHashList) {
    // One case is a catalogue hash mode, the host's arguments (confirm answer, optional user
    // agent) and whether the bundle should end up installed.
    struct Case {
        std::string mode;
        Lines hostArguments;
        bool installed;
    };
    const std::string oldOpera =
        "Opera/9.80 (Macintosh; Intel Mac OS X 10.9.5) Presto/2.12.388 Version/12.16";
    // Only "confirm" answered yes installs. "must" refuses despite the yes, and so does "confirm"
    // under the old Opera user agent.
    const Case cases[] = {
        {"must", {"--confirm", "yes"}, false},
        {"confirm", {"--confirm", "yes"}, true},
        {"confirm", {"--confirm", "no"}, false},
        {"confirm", {"--confirm", "yes", "--user-agent", oldOpera}, false},
    };
    for (const Case& c : cases) {
        // A fresh scenario for each case, so an install by an earlier case cannot make a later one
        // pass.
        InstallScenario scenario;
        scenario.addPluginPackage("Hash.pkg", {"QmE2eHash", "application/x-qm-e2e-hash", "1"});
        // This digest never matches the package, so the hash check always misses.
        const Lines hashes = {"0123456789012345678901234567890123456789"};
        const std::string axinfo = scenario.signedCatalogue(
            {{"Hash", "application/x-qm-e2e-hash", "1", "/Hash.pkg", "", c.mode}}, &hashes);
        PageOptions options;
        options.hostArguments = c.hostArguments;
        const PageRun run = scenario.runPage(axinfo, options);
        ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
        const Lines reports = scenario.installReports();
        const std::string expected =
            c.installed ? "0:설치성공" : "1:서명 검증 오류:" + scenario.site().url("/Hash.pkg");
        // The last host argument is printed to tell the cases apart; every case has at least two
        // arguments.
        EXPECT_EQ(lastOf(reports), expected) << c.mode << " " << c.hostArguments.back();
        EXPECT_EQ(InstallScenario::bundleInstalled("QmE2eHash"), c.installed);
        // Refused or installed, the run still completes.
        EXPECT_EQ(lastOf(run.page), "QM_complete");
    }
}

// Administrator rights refused: the current object fails and is reported, the rest stay
// ready, and the page still hears that the run is complete.
TEST(InstallE2E, RefusedAdministratorRights) {
    InstallScenario scenario;
    scenario.addPluginPackage("First.pkg", {"QmE2eFirst", "application/x-qm-e2e-first", "1"});
    scenario.addPluginPackage("Second.pkg", {"QmE2eSecond", "application/x-qm-e2e-second", "1"});
    const std::string axinfo = scenario.signedCatalogue(
        {{"First", "application/x-qm-e2e-first", "1", "/First.pkg", "", "ignore"},
         {"Second", "application/x-qm-e2e-second", "1", "/Second.pkg", "", "ignore"}});
    PageOptions options;
    // The askpass helper is /bin/false, so any sudo password request fails, which the test treats
    // as refused rights.
    options.environment["SUDO_ASKPASS"] = "/bin/false";
    const PageRun run = scenario.runPage(axinfo, options);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    // First is downloaded but fails to install (1), and Second is never requested.
    EXPECT_EQ(scenario.installReports(),
              (Lines{"2:다운로드 요청", "3:다운로드 성공", "1:설치실패"}));
    Lines lists;
    // Only list callbacks are kept; the last one holds each object's final status.
    for (const auto& line : run.page) {
        if (line.rfind("QM_setInstallList ", 0) == 0) lists.push_back(line);
    }
    EXPECT_NE(lastOf(lists).find("\"First\",\"description\":\"e2e object First\","
                                 "\"status\":\"fail\""),
              std::string::npos)
        << lastOf(lists);
    // Some entry is still "ready": Second was never attempted.
    EXPECT_NE(lastOf(lists).find("\"status\":\"ready\""), std::string::npos);
    // The last two page lines, progress included, must be the completion message and callback.
    const Lines tail(run.page.end() - 2, run.page.end());
    EXPECT_EQ(tail, (Lines{"QM_setInstallMessage Completed...", "QM_complete"}));
    EXPECT_FALSE(InstallScenario::bundleInstalled("QmE2eFirst"));
}

// A disk image whose install options name the package inside it.
TEST(InstallE2E, DiskImageWithThePackageInside) {
    InstallScenario scenario;
    scenario.addPluginPackage("Inner.pkg", {"QmE2eImage", "application/x-qm-e2e-image", "1"});
    // The digest in the hash list is the disk image's own, not the inner package's.
    const std::string digest = scenario.addDiskImage("Image.dmg", "Inner.pkg");
    const Lines hashes = {digest};
    // The "#Inner.pkg" suffix of the address names the package to install from inside the image.
    const std::string axinfo = scenario.signedCatalogue(
        {{"Image", "application/x-qm-e2e-image", "1", "/Image.dmg#Inner.pkg"}}, &hashes);
    const PageRun run = scenario.runPage(axinfo);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_EQ(lastOf(scenario.installReports()), "0:설치성공") << run.process.out;
    EXPECT_TRUE(InstallScenario::bundleInstalled("QmE2eImage"));
}

// An installer that fails: its log travels in the report.
TEST(InstallE2E, FailingInstallerReportsItsLog) {
    InstallScenario scenario;
    // The test expects this package's install to fail.
    scenario.addBrokenPackage("Broken.pkg");
    const std::string axinfo = scenario.signedCatalogue(
        {{"Broken", "application/x-qm-e2e-broken", "1", "/Broken.pkg", "", "ignore"}});
    const PageRun run = scenario.runPage(axinfo);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    const std::string report = lastOf(scenario.installReports());
    // A starts-with check: the failure code and message are followed by a newline, then the
    // installer's log.
    EXPECT_EQ(report.rfind("1:설치실패\n", 0), 0u) << report;
    EXPECT_NE(report.find("The install failed."), std::string::npos) << report;
    // The page sees the object's final status as "fail".
    EXPECT_TRUE(contains(run.page, installList("Broken", "fail")));
}

// An object installed in an older version is installed again and the page hears
// "QM_updated"; "forceinstall" installs a current one again.
TEST(InstallE2E, UpdatesAndForcedInstalls) {
    InstallScenario scenario;
    scenario.addPluginPackage("Old.pkg", {"QmE2eUpdate", "application/x-qm-e2e-update", "1.0.0.1"});
    const std::string oldAxinfo = scenario.signedCatalogue(
        {{"Update", "application/x-qm-e2e-update", "1,0,0,1", "/Old.pkg", "", "ignore"}});
    ASSERT_EQ(lastOf(scenario.runPage(oldAxinfo).page), "QM_complete");
    ASSERT_TRUE(InstallScenario::bundleInstalled("QmE2eUpdate"));

    // Same bundle name and MIME type at a newer version, under another path.
    scenario.addPluginPackage("New.pkg", {"QmE2eUpdate", "application/x-qm-e2e-update", "1.0.0.2"});
    const std::string newAxinfo = scenario.signedCatalogue(
        {{"Update", "application/x-qm-e2e-update", "1,0,0,2", "/New.pkg", "", "ignore"}});
    const PageRun update = scenario.runPage(newAxinfo);
    ASSERT_EQ(update.process.exitCode, 0) << update.process.err;
    // An older installed version counts as not installed.
    EXPECT_TRUE(contains(update.page, "GetUninstalledCnt 1"));
    // For an update, QM_updated follows QM_complete as the very last line.
    EXPECT_EQ(Lines(update.page.end() - 3, update.page.end()),
              (Lines{"QM_setInstallMessage Completed...", "QM_complete", "QM_updated"}));
    EXPECT_EQ(scenario.site().hits("/New.pkg"), 1u);

    PageOptions force;
    // forceInstall names the object by its catalogue name; its current version is fetched and
    // installed again.
    force.forceInstall = "Update";
    const PageRun forced = scenario.runPage(newAxinfo, force);
    ASSERT_EQ(forced.process.exitCode, 0) << forced.process.err;
    // The forced run makes a second fetch of the same package.
    EXPECT_EQ(scenario.site().hits("/New.pkg"), 2u);
    EXPECT_EQ(lastOf(forced.page), "QM_updated");
}

// A download larger than 64 MiB reports progress on the way.
TEST(InstallE2E, LargeDownloadReportsProgress) {
    InstallScenario scenario;
    // 65u << 20 is 68,157,440 bytes, just over 64 MiB; the bytes are all 'q', so the later install
    // fails.
    scenario.addSiteFile("Large.pkg", std::string(65u << 20, 'q'));  // not an archive
    const std::string axinfo = scenario.signedCatalogue(
        {{"Large", "application/x-qm-e2e-large", "1", "/Large.pkg", "", "ignore"}});
    const PageRun run = scenario.runPage(axinfo);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    const std::vector<int> progress = run.progress();
    // At least one value strictly between 1 and 100 shows progress reported during the download.
    EXPECT_GE(
        std::count_if(progress.begin(), progress.end(), [](int p) { return p > 1 && p < 100; }), 1)
        << ::testing::PrintToString(progress);
    // A starts-with check, since the installer's log follows the failure message.
    EXPECT_EQ(lastOf(scenario.installReports()).rfind("1:설치실패", 0), 0u);
    EXPECT_EQ(lastOf(run.page), "QM_complete");
}

// A download without an announced length counts against the largest int: its progress stays
// near 0 until the final 100.
TEST(InstallE2E, UnannouncedLengthShowsOnlyTheFinalProgress) {
    InstallScenario scenario;
    scenario.addSiteFile("Chunked.pkg", std::string(4u << 20, 'q'));
    const std::string axinfo = scenario.signedCatalogue(
        {{"Chunked", "application/x-qm-e2e-chunked", "1", "/Chunked.pkg", "", "ignore"}});
    quillmar::site::Fault chunked;
    chunked.chunked = true;
    // Sent chunked with no announced length: 1 MiB every 300 ms, four chunks for the 4 MiB file.
    chunked.trickleBytes = 1u << 20;
    chunked.trickleDelay = std::chrono::milliseconds(300);
    scenario.site().setFault("/Chunked.pkg", chunked);
    const PageRun run = scenario.runPage(axinfo);
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    const std::vector<int> progress = run.progress();
    // Every recorded value must be 100. Counted against 2,147,483,647, the 4,194,304 bytes are
    // under 0.2%, so no intermediate percentage appears.
    EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](int p) { return p == 100; }))
        << ::testing::PrintToString(progress);
    EXPECT_EQ(lastOf(scenario.installReports()).rfind("1:설치실패", 0), 0u);
}

// The page destroys the plug-in in the middle of a run: the run stops, and the script object
// the page still holds fails its calls cleanly.
TEST(InstallE2E, PluginDestroyedDuringARun) {
    InstallScenario scenario;
    scenario.addPluginPackage("Gone.pkg", {"QmE2eGone", "application/x-qm-e2e-gone", "1"});
    const std::string axinfo = scenario.signedCatalogue(
        {{"Gone", "application/x-qm-e2e-gone", "1", "/Gone.pkg", "", "ignore"}});
    PageOptions options;
    // At the first stage the script destroys the plug-in, then after 200 ms calls Show on the
    // object it still holds, expecting that call to throw.
    options.script = R"JS(
QM_setInstallStage = function(stage) {
  log("QM_setInstallStage " + stage);
  log("destroy " + host.destroy(qm));
  setTimeout(function() {
    try { log("Show after destroy " + qm.Show()); } catch (e) { log("Show after destroy failed"); }
  }, 200);
};
)JS";
    const PageRun run = scenario.runPage(axinfo, options);
    // EXPECT rather than ASSERT, so the checks below still run.
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_TRUE(contains(run.page, "destroy true"));
    // The call must throw; a returned value would log "Show after destroy <value>" instead.
    EXPECT_TRUE(contains(run.page, "Show after destroy failed")) << run.process.out;
    // The plug-in was destroyed at the first stage, so nothing was installed.
    EXPECT_FALSE(InstallScenario::bundleInstalled("QmE2eGone"));
}

}  // namespace
