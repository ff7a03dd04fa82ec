// The install manager end to end: quillmar-host runs a page that configures the plug-in with
// a signed catalogue and shows the install list; quillmar-site serves real packages and disk
// images and records the reports; the stand-in installer installs into the system root.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/Scenario.h"

namespace quillmar::e2e {
namespace {

std::string installList(const std::string& name, const std::string& status) {
    return "QM_setInstallList [{\"name\":\"" + name + "\",\"objectName\":\"" + name +
           "\",\"displayName\":\"" + name + "\",\"description\":\"e2e object " + name +
           "\",\"status\":\"" + status + "\"}]";
}

class InstallE2E : public Scenario {};

// One object, everything succeeding: the page's callbacks and the site's reports in order,
// the bundle installed, and a second page load that finds it installed.
TEST_F(InstallE2E, OneObjectEverythingSucceeding) {
    const std::string digest = addPluginPackage("One.pkg", bundleOf("One", "1.0.0.2"));
    const std::string axinfo =
        signedAxinfo(listingHashes({objectAt("One", "1,0,0,2", "/One.pkg")},
                                   {"0000000000000000000000000000000000000000", digest}));

    const PageRun first = run(axinfo);
    ASSERT_EQ(first.process.exitCode, 0) << first.process.err << first.process.out;
    Lines lines = first.pageWithoutProgress();
    const Lines configured = PageRun::configuredWhole();
    ASSERT_GE(lines.size(), configured.size() + 2);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6), configured);
    EXPECT_EQ(lines[6], "GetUninstalledCnt 1");
    EXPECT_NE(lines[7].find("\"objectname\":\"One\""), std::string::npos) << lines[7];
    EXPECT_NE(lines[7].find("\"installstate\":false"), std::string::npos) << lines[7];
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
    EXPECT_EQ(first.fromShow(), expected);
    // Progress 100 after each of the five successful requests, besides the package's own.
    const std::vector<int> progress = first.progress();
    EXPECT_GE(std::count(progress.begin(), progress.end(), 100), 5);

    const auto all = reports();
    ASSERT_EQ(all.size(), 4u);
    const auto& client = all[0].fields;
    EXPECT_EQ(all[0].kind, "clientinfo");
    EXPECT_EQ(client.at("browserInfo"), "6.0.5");
    EXPECT_EQ(client.at("browserName"), "Safari");
    EXPECT_EQ(client.at("browserVersion"), "6");
    EXPECT_EQ(client.at("clientSeq"), "0");
    EXPECT_EQ(client.at("platformMajor"), "1010");
    EXPECT_EQ(client.at("platformMinor"), "9");
    EXPECT_FALSE(client.at("osInfo").empty());
    EXPECT_TRUE(client.at("systemType") == "64" || client.at("systemType") == "32");
    EXPECT_EQ(client.at("userSerial").size(), 14u);
    EXPECT_EQ(results(), (Lines{"2:다운로드 요청", "3:다운로드 성공", "0:설치성공"}));
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i].fields.at("clientSeq"), "1");
        EXPECT_EQ(all[i].fields.at("objectCLSID"), "application/x-qm-e2e-one");
        EXPECT_EQ(all[i].fields.at("objectName"), "One");
        EXPECT_EQ(all[i].fields.at("messageEncoding"), "UTF-8");
    }
    EXPECT_TRUE(bundleInstalled("QmE2eOne"));

    const PageRun second = run(axinfo);
    ASSERT_EQ(second.process.exitCode, 0) << second.process.err;
    EXPECT_TRUE(second.noted("GetUninstalledCnt 0"));
    EXPECT_EQ(second.fromShow(),
              (Lines{"QM_setInstallMessage Completed...", "QM_complete", "Show 0"}));
    EXPECT_EQ(reports().size(), 4u);
}

// A page that names its log servers relative to itself ("//host/clientinfo", a path beside the
// page with a query) and its own address as location.href, with a relative package address in
// the catalogue: the browser resolves every request against the page, so the client
// information and every install report reach the page's own site, and the package comes from
// it.
TEST_F(InstallE2E, RelativeAddressesReachThePagesSite) {
    addPluginPackage("Rel.pkg", bundleOf("Rel", "1"));
    CatalogueObject object = objectAt("Rel", "1", "/Rel.pkg", "", "ignore");
    object.downloadUrl = "/Rel.pkg";
    RunOptions options;
    options.domain = "location.href";
    options.clientInfoSendUrl = "SITE.replace(/^http:/, \"\") + \"/clientinfo\"";  // "//host/..."
    options.installLogSendUrl = "\"installlog?site=relative\"";
    options.script = "log(\"HREF \" + (location.href === document.URL) + \" \" + location.href);";
    run(signedAxinfo({{object}}), options);
    expectCompletedRun();
    EXPECT_EQ(Lines(m_run.page.begin(), m_run.page.begin() + 6), PageRun::configuredWhole());
    EXPECT_TRUE(m_run.noted("HREF true " + url("/page-1.js"))) << m_run.process.out;
    EXPECT_EQ(m_site->hits("/clientinfo"), 1u);
    EXPECT_EQ(results(), (Lines{"2:다운로드 요청", "3:다운로드 성공", "0:설치성공"}));
    for (const auto& report : installReports()) {
        EXPECT_EQ(report.fields.at("site"), "relative") << report.query;
        EXPECT_EQ(report.fields.at("clientSeq"), "1") << report.query;
    }
    EXPECT_TRUE(bundleInstalled("QmE2eRel"));
}

// The catalogue's questions: GetAxInfo and GetUninstalledCnt answer as the catalogue and the
// browser's plug-in list say, and nothing is installed without Show.
TEST_F(InstallE2E, CatalogueQuestionsWithoutShow) {
    addPluginPackage("Present.pkg", bundleOf("Present", "2.0"));
    // Install the present one beforehand, as an earlier visit would have.
    const CatalogueObject present = objectAt("Present", "2,0,0,0", "/Present.pkg", "", "ignore");
    ASSERT_EQ(run(signedAxinfo({{present}})).process.exitCode, 0);
    ASSERT_TRUE(bundleInstalled("QmE2ePresent"));

    RunOptions options;
    options.show = false;
    run(signedAxinfo({{present, objectAt("Missing", "1,0,0,0", "/Missing.pkg", "", "ignore")}}),
        options);
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_TRUE(m_run.noted("GetUninstalledCnt 1"));
    const std::string axInfoLine = m_run.valueOf("GetAxInfo");
    ASSERT_NE(axInfoLine.find("\"objectname\":\"Present\""), std::string::npos) << axInfoLine;
    ASSERT_NE(axInfoLine.find("\"objectname\":\"Missing\""), std::string::npos) << axInfoLine;
    EXPECT_NE(axInfoLine.find("\"installstate\":true"), std::string::npos);
    EXPECT_NE(axInfoLine.find("\"installstate\":false"), std::string::npos);
    EXPECT_NE(axInfoLine.find("\"downloadurl\":\"" + url("/Missing.pkg") + "\""),
              std::string::npos);
}

// The download fails (404) and the backup address works.
TEST_F(InstallE2E, FailedDownloadThenWorkingBackup) {
    addPluginPackage("Backup.pkg", bundleOf("Backup", "1"));
    run(signedAxinfo({{objectAt("Backup", "1", "/missing.pkg", "/Backup.pkg", "ignore")}}));
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(results(),
              (Lines{"2:다운로드 요청", "4:다운로드 실패", "3:다운로드 성공", "0:설치성공"}));
    EXPECT_TRUE(m_run.noted("QM_setInstallMessage Download has failed"));
    EXPECT_EQ(lastOf(m_run.page), "QM_complete");
    EXPECT_TRUE(bundleInstalled("QmE2eBackup"));
}

// A backup address equal to the download address is not tried again.
TEST_F(InstallE2E, BackupEqualToDownloadIsNotRetried) {
    run(signedAxinfo({{objectAt("Same", "1", "/missing.pkg", "/missing.pkg", "ignore")}}));
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(results(), (Lines{"2:다운로드 요청", "4:다운로드 실패"}));
    EXPECT_EQ(m_site->hits("/missing.pkg"), 1u);
    EXPECT_EQ(lastOf(m_run.page), "QM_complete");
}

// A failing backup sends no report and the next object follows.
TEST_F(InstallE2E, FailingBackupMovesToTheNextObject) {
    addPluginPackage("Next.pkg", bundleOf("Next", "1"));
    run(signedAxinfo({{objectAt("Lost", "1", "/missing.pkg", "/gone.pkg", "ignore"),
                       objectAt("Next", "1", "/Next.pkg", "", "ignore")}}));
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(results(), (Lines{"2:다운로드 요청", "4:다운로드 실패", "2:다운로드 요청",
                                "3:다운로드 성공", "0:설치성공"}));
    EXPECT_EQ(m_site->hits("/gone.pkg"), 1u);
    EXPECT_TRUE(m_run.noted("QM_setInstallStage 2/2"));
    EXPECT_TRUE(bundleInstalled("QmE2eNext"));
}

// A package whose digest is not in the hash list, by the object's mode and the browser's
// answer: refused under "must", asked under "confirm" (yes installs, no refuses), refused
// without a question under an old Opera.
struct DigestCase {
    const char* name;
    const char* mode;
    Lines hostArguments;
    bool installed;
};

// Test names print the case by its name.
void PrintTo(const DigestCase& c, std::ostream* out) {
    *out << c.name;
}

class DigestNotInTheHashList : public InstallE2E,
                               public ::testing::WithParamInterface<DigestCase> {};

TEST_P(DigestNotInTheHashList, InstallsOnlyWhenTheUserSaysYes) {
    const DigestCase& c = GetParam();
    addPluginPackage("Hash.pkg", bundleOf("Hash", "1"));
    RunOptions options;
    options.hostArguments = c.hostArguments;
    run(signedAxinfo(listingHashes({objectAt("Hash", "1", "/Hash.pkg", "", c.mode)},
                                   {"0123456789012345678901234567890123456789"})),
        options);
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(lastOf(results()),
              c.installed ? "0:설치성공" : "1:서명 검증 오류:" + url("/Hash.pkg"));
    EXPECT_EQ(bundleInstalled("QmE2eHash"), c.installed);
    EXPECT_EQ(lastOf(m_run.page), "QM_complete");
}

INSTANTIATE_TEST_SUITE_P(
    InstallE2E, DigestNotInTheHashList,
    ::testing::Values(
        DigestCase{"MustRefuses", "must", {"--confirm", "yes"}, false},
        DigestCase{"ConfirmAnsweredYesInstalls", "confirm", {"--confirm", "yes"}, true},
        DigestCase{"ConfirmAnsweredNoRefuses", "confirm", {"--confirm", "no"}, false},
        DigestCase{"ConfirmUnderAnOldOperaRefusesUnasked",
                   "confirm",
                   {"--confirm", "yes", "--user-agent",
                    "Opera/9.80 (Macintosh; Intel Mac OS X 10.9.5) Presto/2.12.388 Version/12.16"},
                   false}),
    [](const ::testing::TestParamInfo<DigestCase>& info) { return info.param.name; });

// Administrator rights refused: the current object fails and is reported, the rest stay
// ready, and the page still hears that the run is complete.
TEST_F(InstallE2E, RefusedAdministratorRights) {
    addPluginPackage("First.pkg", bundleOf("First", "1"));
    addPluginPackage("Second.pkg", bundleOf("Second", "1"));
    RunOptions options;
    options.environment["SUDO_ASKPASS"] = "/bin/false";
    run(signedAxinfo({{objectAt("First", "1", "/First.pkg", "", "ignore"),
                       objectAt("Second", "1", "/Second.pkg", "", "ignore")}}),
        options);
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(results(), (Lines{"2:다운로드 요청", "3:다운로드 성공", "1:설치실패"}));
    const std::string lastList = m_run.valueOf("QM_setInstallList");
    EXPECT_NE(lastList.find("\"First\",\"description\":\"e2e object First\",\"status\":\"fail\""),
              std::string::npos)
        << lastList;
    EXPECT_NE(lastList.find("\"status\":\"ready\""), std::string::npos);
    const Lines tail(m_run.page.end() - 2, m_run.page.end());
    EXPECT_EQ(tail, (Lines{"QM_setInstallMessage Completed...", "QM_complete"}));
    EXPECT_FALSE(bundleInstalled("QmE2eFirst"));
}

// A disk image whose install options name the package inside it.
TEST_F(InstallE2E, DiskImageWithThePackageInside) {
    addPluginPackage("Inner.pkg", bundleOf("Image", "1"));
    const std::string digest = addDiskImage("Image.dmg", "Inner.pkg");
    run(signedAxinfo(listingHashes({objectAt("Image", "1", "/Image.dmg#Inner.pkg")}, {digest})));
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(lastOf(results()), "0:설치성공") << m_run.process.out;
    EXPECT_TRUE(bundleInstalled("QmE2eImage"));
}

// An installer that fails: its log travels in the report.
TEST_F(InstallE2E, FailingInstallerReportsItsLog) {
    addSiteFile("Broken.pkg", "this is not an archive\n");
    run(signedAxinfo({{objectAt("Broken", "1", "/Broken.pkg", "", "ignore")}}));
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    const std::string report = lastOf(results());
    EXPECT_EQ(report.rfind("1:설치실패\n", 0), 0u) << report;
    EXPECT_NE(report.find("The install failed."), std::string::npos) << report;
    EXPECT_TRUE(m_run.noted(installList("Broken", "fail")));
}

// An object installed in an older version is installed again and the page hears
// "QM_updated"; "forceinstall" installs a current one again.
TEST_F(InstallE2E, UpdatesAndForcedInstalls) {
    addPluginPackage("Old.pkg", bundleOf("Update", "1.0.0.1"));
    ASSERT_EQ(
        lastOf(run(signedAxinfo({{objectAt("Update", "1,0,0,1", "/Old.pkg", "", "ignore")}})).page),
        "QM_complete");
    ASSERT_TRUE(bundleInstalled("QmE2eUpdate"));

    addPluginPackage("New.pkg", bundleOf("Update", "1.0.0.2"));
    const std::string newAxinfo =
        signedAxinfo({{objectAt("Update", "1,0,0,2", "/New.pkg", "", "ignore")}});
    run(newAxinfo);
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_TRUE(m_run.noted("GetUninstalledCnt 1"));
    EXPECT_EQ(Lines(m_run.page.end() - 3, m_run.page.end()),
              (Lines{"QM_setInstallMessage Completed...", "QM_complete", "QM_updated"}));
    EXPECT_EQ(m_site->hits("/New.pkg"), 1u);

    RunOptions force;
    force.forceInstall = "Update";
    run(newAxinfo, force);
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_EQ(m_site->hits("/New.pkg"), 2u);
    EXPECT_EQ(lastOf(m_run.page), "QM_updated");
}

// A download larger than 64 MiB reports progress on the way.
TEST_F(InstallE2E, LargeDownloadReportsProgress) {
    addSiteFile("Large.pkg", std::string(65u << 20, 'q'));  // not an archive
    run(signedAxinfo({{objectAt("Large", "1", "/Large.pkg", "", "ignore")}}));
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    const std::vector<int> progress = m_run.progress();
    EXPECT_GE(
        std::count_if(progress.begin(), progress.end(), [](int p) { return p > 1 && p < 100; }), 1)
        << ::testing::PrintToString(progress);
    EXPECT_EQ(lastOf(results()).rfind("1:설치실패", 0), 0u);
    EXPECT_EQ(lastOf(m_run.page), "QM_complete");
}

// A download without an announced length counts against the largest int: its progress stays
// near 0 until the final 100.
TEST_F(InstallE2E, UnannouncedLengthShowsOnlyTheFinalProgress) {
    addSiteFile("Chunked.pkg", std::string(4u << 20, 'q'));
    site::Fault chunked;
    chunked.chunked = true;
    chunked.trickleBytes = 1u << 20;
    chunked.trickleDelay = std::chrono::milliseconds(300);
    m_site->setFault("/Chunked.pkg", chunked);
    run(signedAxinfo({{objectAt("Chunked", "1", "/Chunked.pkg", "", "ignore")}}));
    ASSERT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    const std::vector<int> progress = m_run.progress();
    EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](int p) { return p == 100; }))
        << ::testing::PrintToString(progress);
    EXPECT_EQ(lastOf(results()).rfind("1:설치실패", 0), 0u);
}

// The page destroys the plug-in in the middle of a run: the run stops, and the script object
// the page still holds fails its calls cleanly.
TEST_F(InstallE2E, PluginDestroyedDuringARun) {
    addPluginPackage("Gone.pkg", bundleOf("Gone", "1"));
    RunOptions options;
    options.script = R"JS(
QM_setInstallStage = function(stage) {
  log("QM_setInstallStage " + stage);
  log("destroy " + host.destroy(qm));
  setTimeout(function() {
    try { log("Show after destroy " + qm.Show()); } catch (e) { log("Show after destroy failed"); }
  }, 200);
};
)JS";
    run(signedAxinfo({{objectAt("Gone", "1", "/Gone.pkg", "", "ignore")}}), options);
    EXPECT_EQ(m_run.process.exitCode, 0) << m_run.process.err;
    EXPECT_TRUE(m_run.noted("destroy true"));
    EXPECT_TRUE(m_run.noted("Show after destroy failed")) << m_run.process.out;
    EXPECT_FALSE(bundleInstalled("QmE2eGone"));
}

}  // namespace
}  // namespace quillmar::e2e
