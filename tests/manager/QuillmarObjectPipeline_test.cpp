// The install run as a state machine driven by request completions.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "manager/ProgressReportClock.h"
#include "tests/manager/ManagerHarness.h"

namespace {

using Access = QuillmarObjectTestAccess;
using Q = QuillmarObject;
using Events = std::vector<std::string>;

CatalogueEntry object(const std::string& name) {
    CatalogueEntry o{name, "application/x-" + name};
    o.downloadUrl = "http://127.0.0.1/" + name + ".pkg";
    return o;
}

std::time_t g_now = 1000;
std::time_t fakeNow() {
    return g_now;
}

class PipelineTest : public ::testing::Test {
protected:
    ManagerHarness h;
    TempFile reply{"result=true&clientSeq=12"};
    TempFile package{"package bytes"};
    QuillmarObject& m() { return *h.manager; }

    void SetUp() override {
        ProgressReportClock::setSource(fakeNow);
        ProgressReportClock::forgetLastReport();
    }
    void TearDown() override { ProgressReportClock::setSource(nullptr); }

    std::vector<int> statuses() {
        std::vector<int> out;
        for (auto* o : Access::installObjects(m())) out.push_back(o->GetStatus());
        return out;
    }
    // Show, then the client-information reply and the "download requested" report complete.
    void startFirstDownload() {
        ASSERT_EQ(m().Show(), 0);
        h.complete(true, reply.path());
        h.complete(true, "");
        ASSERT_EQ(Access::status(m()), Q::STATUS_DOWNLOAD);
    }
};

TEST_F(PipelineTest, OneObjectEverythingSucceeding) {
    h.prepareRun({object("A")});
    h.clearEvents();
    ASSERT_EQ(m().Show(), 0);
    h.complete(true, reply.path());  // client-information reply
    h.complete(true, "");            // "download requested" report
    const std::string packageUrl = h.lastRequest();
    m().DownloadStart(packageUrl, 100);
    g_now += 5;
    m().DownloadData(packageUrl, "x", 50);
    h.complete(true, package.path());  // the package
    h.complete(true, "");              // "download succeeded" report
    h.complete(true, "");              // "installed" report

    const std::string list =
        "QM_setInstallList [{\"name\":\"A\",\"objectName\":\"A\","
        "\"displayName\":\"A\",\"description\":\"\",\"status\":\"";
    const Events expected = {
        list + "ready\"}]",
        "clientinfo",
        "QM_setInstallProgress 100",
        "report 2:다운로드 요청",
        "QM_setInstallProgress 100",
        "QM_setInstallMessage Downloading...",
        "QM_setInstallStage 1/1",
        list + "download\"}]",
        "request " + packageUrl,
        "QM_setInstallProgress 50",
        "QM_setInstallProgress 100",
        "QM_setInstallMessage Installing...",
        list + "working\"}]",
        "report 3:다운로드 성공",
        "QM_setInstallProgress 100",
        list + "success\"}]",  // from axInstall
        list + "success\"}]",
        "report 0:설치성공",
        "QM_setInstallProgress 100",
        "reloadplugins",
        "QM_setInstallMessage Completed...",
        "QM_complete",
    };
    EXPECT_EQ(h.events(), expected);
    EXPECT_EQ(h.installer->calls, (Events{"acquire", "install " + package.path() + " []", "drop"}));
    EXPECT_NE(h.requests()[3].find("?clientSeq=12&"), std::string::npos);
    EXPECT_EQ(Access::currentStage(m()), 2);  // N + 1 ends the run

    // The run is over: Show may start a new one.
    h.clearEvents();
    EXPECT_EQ(m().Show(), 0);
}

// One fake browser at a time: each case has a harness of its own.
TEST(PipelineClientSeq, TakenOnlyFromAnExactTrueResult) {
    struct Case {
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"result=true&clientSeq=12", "12"},
        {"result=false&clientSeq=5", "kept"},
        {"result=true\n", "kept"},
        {"clientSeq=7&result=true&x=1", "7"},
        {"result=true&clientSeq=8\n", "8\n"},
    };
    for (const Case& c : cases) {
        ManagerHarness run;
        run.prepareRun({object("A")});
        QuillmarObjectTestAccess::setClientSeq(*run.manager, "kept");
        ASSERT_EQ(run.manager->Show(), 0);
        TempFile body(c.body);
        run.complete(true, body.path());
        EXPECT_EQ(Access::clientSeq(*run.manager), c.expected) << c.body;
        EXPECT_EQ(Access::status(*run.manager), Q::STATUS_DOWNLOAD_REQUESTED);
    }
    // An unreachable log server: the run goes on all the same.
    ManagerHarness run;
    run.prepareRun({object("A")});
    ASSERT_EQ(run.manager->Show(), 0);
    run.complete(false);
    EXPECT_EQ(run.reports(), Events{"2:다운로드 요청"});
}

TEST_F(PipelineTest, FailedDownloadFallsBackToTheBackupUrl) {
    CatalogueEntry a = object("A");
    a.backupUrl = "http://mirror.test/A.pkg";
    h.prepareRun({a});
    startFirstDownload();
    h.clearEvents();
    h.complete(false);
    EXPECT_EQ(statuses(), std::vector<int>{Q::PS_DOWNLOAD_FAIL});
    h.complete(true, "");  // "download failed" report
    ASSERT_EQ(h.lastRequest().rfind("http://mirror.test/A.pkg?dummy=1,0,0,2-", 0), 0u);
    EXPECT_EQ(Access::status(m()), Q::STATUS_BACKUP_DOWNLOAD);
    h.complete(true, package.path());
    h.complete(true, "");
    h.complete(true, "");
    EXPECT_EQ(h.reports(), (Events{"4:다운로드 실패", "3:다운로드 성공", "0:설치성공"}));
    EXPECT_EQ(statuses(), std::vector<int>{Q::PS_SUCCESS});
    const Events events = h.events();
    EXPECT_EQ(events[0], "QM_setInstallMessage Download has failed");
    EXPECT_EQ(events.back(), "QM_complete");
}

TEST_F(PipelineTest, NoUsableBackupMovesOnWithoutAnotherRequest) {
    CatalogueEntry same = object("Same");
    same.backupUrl = same.downloadUrl;
    CatalogueEntry failing = object("Failing");
    failing.backupUrl = "http://mirror.test/F.pkg";
    h.prepareRun({same, failing});
    startFirstDownload();
    h.complete(false);     // Same: download fails
    h.complete(true, "");  // its report; the equal backup is not tried: next object at once
    EXPECT_EQ(h.reports(), (Events{"2:다운로드 요청", "4:다운로드 실패", "2:다운로드 요청"}));
    h.complete(true, "");  // Failing: "download requested" report
    h.complete(false);     // download fails
    h.complete(true, "");  // its report; the backup follows
    h.complete(false);     // the backup fails: no report, the run ends
    EXPECT_EQ(h.reports(),
              (Events{"2:다운로드 요청", "4:다운로드 실패", "2:다운로드 요청", "4:다운로드 실패"}));
    EXPECT_EQ(statuses(), (std::vector<int>{Q::PS_DOWNLOAD_FAIL, Q::PS_DOWNLOAD_FAIL}));
    EXPECT_EQ(h.events().back(), "QM_complete");
    EXPECT_EQ(h.installer->calls, Events{"drop"});
}

TEST_F(PipelineTest, VerificationFailureIsReportedWithTheDownloadUrl) {
    CatalogueEntry a = object("A");
    a.signVerify = "must";
    a.objectHash = "0000000000000000000000000000000000000000";
    h.prepareRun({a, object("B")});
    startFirstDownload();
    h.complete(true, package.path());
    h.complete(true, "");
    EXPECT_EQ(h.reports().back(), "1:서명 검증 오류:http://127.0.0.1/A.pkg");
    EXPECT_EQ(statuses(), (std::vector<int>{Q::PS_FAIL, Q::PS_READY}));
    EXPECT_EQ(h.installer->calls, Events{});
    h.complete(true, "");  // the failure report; B follows
    EXPECT_EQ(h.reports().back(), "2:다운로드 요청");
}

TEST_F(PipelineTest, RefusedRightsEndTheRunAfterReportingTheObject) {
    h.prepareRun({object("A"), object("B")});
    h.installer->acquireResult = -60006;
    startFirstDownload();
    h.complete(true, package.path());
    h.complete(true, "");
    EXPECT_EQ(h.reports().back(), "1:설치실패");
    EXPECT_EQ(statuses(), (std::vector<int>{Q::PS_FAIL, Q::PS_READY}));
    h.clearEvents();
    h.complete(true, "");
    EXPECT_EQ(h.events(), (Events{"QM_setInstallProgress 100", "reloadplugins",
                                  "QM_setInstallMessage Completed...", "QM_complete"}));
    EXPECT_EQ(statuses(), (std::vector<int>{Q::PS_FAIL, Q::PS_READY}));
}

TEST_F(PipelineTest, InstallerFailureCarriesItsLog) {
    h.prepareRun({object("A")});
    h.installer->installResult = -1;
    h.installer->installOutput = "installer: The install failed.";
    startFirstDownload();
    h.complete(true, package.path());
    h.complete(true, "");
    EXPECT_EQ(h.reports().back(), "1:설치실패\ninstaller: The install failed.");
    EXPECT_EQ(statuses(), std::vector<int>{Q::PS_FAIL});
}

TEST_F(PipelineTest, InstallOptionsComeFromTheDownloadUrlFragment) {
    CatalogueEntry a = object("A");
    a.downloadUrl = "http://127.0.0.1/A.dmg#Inner Package.pkg";
    h.prepareRun({a});
    startFirstDownload();
    h.complete(true, package.path());
    h.complete(true, "");
    EXPECT_EQ(h.installer->calls[1], "install " + package.path() + " [Inner Package.pkg]");
}

TEST_F(PipelineTest, ObjectsNoLongerReadyAreSkippedWithoutReports) {
    h.prepareRun({object("A"), object("B"), object("C")});
    auto list = Access::installObjects(m());
    list[0]->SetStatus(Q::PS_FAIL);
    list[1]->SetStatus(Q::PS_DOWNLOAD_FAIL);
    // Show refreshes the states of the list, so the run is started by hand.
    m().sendClientInfo();
    h.complete(true, reply.path());
    EXPECT_EQ(h.reports(), Events{"2:다운로드 요청"});
    h.complete(true, "");
    EXPECT_EQ(h.lastRequest().rfind("http://127.0.0.1/C.pkg?dummy=", 0), 0u);
    EXPECT_EQ(h.events()[h.events().size() - 3], "QM_setInstallStage 1/3");
}

// Only http and https addresses are asked for: one without a protocol, or with another one
// (file:// would install a local file), fails at once and the run goes on. One fake browser at
// a time: each case has a harness of its own.
TEST(PipelineAddresses, ThoseThatAreNotWebAddressesFailAtOnceAndTheRunGoesOn) {
    TempFile reply{"result=true&clientSeq=12"};
    // "A.pkg": relative without a leading "/", so never made absolute.
    for (const char* address : {"A.pkg", "file:///etc/A.pkg", "FTP://127.0.0.1/A.pkg"}) {
        ManagerHarness harness;
        CatalogueEntry a = object("A");
        a.downloadUrl = address;
        harness.prepareRun({a});
        ASSERT_EQ(harness.manager->Show(), 0);
        harness.complete(true, reply.path());
        const auto requestsBefore = harness.requests().size();
        harness.complete(true, "");  // the download fails inside this call
        EXPECT_EQ(harness.requests().size(), requestsBefore + 1) << "only the failure report";
        EXPECT_EQ(harness.reports().back(), "4:다운로드 실패") << address;
        harness.complete(true, "");
        EXPECT_EQ(harness.events().back(), "QM_complete") << address;
    }
}

// axDownload that finds no current object sends no request, so it ends the run itself: the
// page hears "Completed..." and a later Show starts a new run.
TEST_F(PipelineTest, DownloadWithNoCurrentObjectEndsTheRun) {
    h.prepareRun({object("A")});
    startFirstDownload();
    Access::setCurrentIndex(m(), 1);  // past the install list
    h.clearEvents();
    std::string url = "http://127.0.0.1/A.pkg";
    m().axDownload(url);
    EXPECT_EQ(h.events(),
              (Events{"reloadplugins", "QM_setInstallMessage Completed...", "QM_complete"}));
    h.clearEvents();
    EXPECT_EQ(m().Show(), 0);
    ASSERT_FALSE(h.events().empty());
    EXPECT_EQ(h.events().back(), "clientinfo") << "a new run";
}

// A failure before the installer runs (rights refused) reports no earlier object's installer
// output.
TEST_F(PipelineTest, FailureBeforeTheInstallerCarriesNoEarlierLog) {
    h.prepareRun({object("A"), object("B")});
    h.installer->installOutput = "installer: The install was successful.";
    startFirstDownload();
    h.complete(true, package.path());
    h.complete(true, "");
    EXPECT_EQ(h.reports().back(), "0:설치성공");
    h.installer->acquireResult = -60006;  // B: the rights are refused this time
    h.complete(true, "");                 // A's install report
    h.complete(true, "");                 // B's "download requested" report
    h.complete(true, package.path());
    h.complete(true, "");
    EXPECT_EQ(h.reports().back(), "1:설치실패");
}

// One refused address (R7): that download fails, the next object follows, the run completes.
TEST_F(PipelineTest, ARefusedPackageAddressCompletesAsAFailedDownload) {
    h.prepareRun({object("A"), object("B")});
    h.refusedAddressPart = "/A.pkg";
    ASSERT_EQ(m().Show(), 0);
    h.complete(true);  // reply
    h.complete(true);  // "download requested" of A; A's package is refused at once
    h.complete(true);  // "download failed" of A
    h.complete(true);  // "download requested" of B
    const Events events = h.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "QM_setInstallStage 2/2"), events.end());
    EXPECT_EQ(statuses(), (std::vector<int>{Q::PS_DOWNLOAD_FAIL, Q::PS_DOWNLOAD}));
    h.complete(false);  // B's package
    h.complete(false);  // "download failed" of B
    EXPECT_EQ(h.events().back(), "QM_complete");
}

// A browser that refuses every request (WebKit while the page unloads): the run ends at the
// first package refused after a failed request, without walking the other objects through
// refused requests and without calling the page.
TEST_F(PipelineTest, ABrowserRefusingEveryRequestEndsTheRunQuietly) {
    h.prepareRun({object("A"), object("B")});
    h.urlNotifyResult = NPERR_GENERIC_ERROR;
    ASSERT_EQ(m().Show(), 0);
    const Events events = h.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "QM_complete"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "QM_setInstallStage 2/2"), 0);
    EXPECT_EQ(statuses(), (std::vector<int>{Q::PS_DOWNLOAD_FAIL, Q::PS_READY}));
    EXPECT_EQ(h.reloads, 0);
    h.urlNotifyResult = NPERR_NO_ERROR;
    EXPECT_EQ(m().Show(), 0);  // the run is over: a new one starts with its client report
    EXPECT_EQ(h.events().back(), "clientinfo");
}

// The package's stream broken off and the failure report refused (a page unloading during a
// download): the run ends without trying the backup address or calling the page again.
TEST_F(PipelineTest, AReportRefusedAfterABrokenDownloadEndsTheRun) {
    CatalogueEntry a = object("A");
    a.backupUrl = "http://mirror.test/A.pkg";
    h.prepareRun({a});
    ASSERT_EQ(m().Show(), 0);
    h.complete(true);  // reply
    h.complete(true);  // "download requested"
    h.urlNotifyResult = NPERR_GENERIC_ERROR;
    const size_t requestsBefore = h.requests().size();
    h.complete(false);  // the package's stream ends with an error; the report is refused
    EXPECT_EQ(h.requests().size(), requestsBefore + 1);
    EXPECT_EQ(h.events().back(), "report 4:다운로드 실패");
    EXPECT_EQ(statuses(), std::vector<int>{Q::PS_DOWNLOAD_FAIL});
}

TEST_F(PipelineTest, EndOfRunUpdatesAndOpera) {
    h.pluginList = "[" + pluginJson("application/x-A", "1.0.0.1") + "]";  // older: an update
    h.prepareRun({object("A")});
    m().SetConfigure("browser", "OPERA/12.16");
    m().sendClientInfo();
    h.complete(false);  // reply
    h.complete(false);  // report
    h.complete(false);  // download
    h.complete(false);  // report; no backup, the run ends
    const Events events = h.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "reloadplugins"), 0);
    EXPECT_EQ(Events(events.end() - 3, events.end()),
              (Events{"QM_setInstallMessage Completed...", "QM_complete", "QM_updated"}));
}

TEST_F(PipelineTest, PackageUrlGetsTheCacheBustingToken) {
    h.prepareRun({object("A")});
    struct Case {
        std::string url;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"http://h/pkg.dmg", "http://h/pkg.dmg", ""},
        {"http://h/pkg.dmg?lang=ko", "http://h/pkg.dmg", "&lang=ko"},
        {"http://h/pkg.dmg#opt", "http://h/pkg.dmg", "#opt"},
        {"http://h/pkg.dmg?lang=ko#opt", "http://h/pkg.dmg", "&lang=ko#opt"},
        {"http://h/a?b/pkg.dmg#x?y", "http://h/a?b/pkg.dmg#x", "&y"},  // the last "?" wins
    };
    auto currentHour = [] {
        char hour[16];
        std::time_t now = std::time(nullptr);
        std::strftime(hour, sizeof hour, "%Y%m%d%H", std::localtime(&now));
        return std::string(hour);
    };
    for (const Case& c : cases) {
        // The clock may pass the hour during the call: either hour is the right one then.
        const std::string hourBefore = currentHour();
        std::string url = c.url;
        m().axDownload(url);
        const std::string hourAfter = currentHour();
        const std::string request = h.lastRequest();
        EXPECT_TRUE(request == c.before + "?dummy=1,0,0,2-" + hourBefore + c.after ||
                    request == c.before + "?dummy=1,0,0,2-" + hourAfter + c.after)
            << c.url << " gave " << request;
    }
}

TEST_F(PipelineTest, ProgressNeedsANewSecondAndTwoMorePercent) {
    h.prepareRun({object("A")});
    startFirstDownload();
    const std::string url = h.lastRequest();
    h.clearEvents();
    m().DownloadStart(url, 1000);
    m().DownloadData(url, nullptr, 30);  // 3%: reported
    m().DownloadData(url, nullptr, 30);  // same second: not reported
    g_now += 1;
    m().DownloadData(url, nullptr, 10);  // 1% more since the last report (40 bytes = 4%): reported
    g_now += 1;
    m().DownloadData(url, nullptr, 15);  // 1.5% more: not reported
    g_now += 1;
    m().DownloadData(url, nullptr, 5);  // 2% more: reported
    EXPECT_EQ(h.events(), (Events{"QM_setInstallProgress 3", "QM_setInstallProgress 7",
                                  "QM_setInstallProgress 9"}));
}

TEST_F(PipelineTest, ProgressWithoutAnnouncedSizeAndPast2GiB) {
    h.prepareRun({object("A")});
    startFirstDownload();
    const std::string url = h.lastRequest();
    h.clearEvents();
    m().DownloadStart(url, 0);
    for (int i = 0; i < 10; ++i) {
        g_now += 1;
        m().DownloadData(url, nullptr, 1 << 20);
    }
    EXPECT_EQ(h.events(), Events{});

    m().DownloadStart(url, 2000000000);
    g_now += 1;
    m().DownloadData(url, nullptr, 100000000);  // 5%: overflows 32-bit arithmetic
    for (int i = 0; i < 18; ++i) m().DownloadData(url, nullptr, 100000000);  // same second
    g_now += 1;
    m().DownloadData(url, nullptr, 100000000);
    EXPECT_EQ(h.events(), (Events{"QM_setInstallProgress 5", "QM_setInstallProgress 100"}));
}

TEST_F(PipelineTest, ProgressCountsOnlyThePrimaryDownload) {
    h.prepareRun({object("A")});
    ASSERT_EQ(m().Show(), 0);
    h.clearEvents();
    m().DownloadStart(h.lastRequest(), 100);  // the client-information reply
    g_now += 1;
    m().DownloadData(h.lastRequest(), nullptr, 50);
    EXPECT_EQ(h.events(), Events{});
}

}  // namespace
