// The store, against a SQLite file and a real PostgreSQL server: client sequence numbers that
// rise across connections, text kept byte for byte whatever it holds, a failed batch that
// leaves nothing behind, and the dashboard's tables counting what was stored.
#include <gtest/gtest.h>

#include <set>

#include "tests/tools/reports/ReportDatabases.h"
#include "tools/reports/DashboardData.h"
#include "tools/reports/ReportStore.h"

namespace {

using namespace quillmar::reports;
using quillmar::testing::ReportDatabase;

// A client report received at time 1000 from loopback; only the system, browser, system type and
// minor platform vary between tests.
Report clientReport(const std::string& os, const std::string& browser = "Safari",
                    const std::string& systemType = "64", const std::string& minor = "9") {
    ClientInfoReport client;
    client.browserInfo = "601.7.8";
    client.browserName = browser;
    client.browserVersion = "601";
    client.osInfo = os;
    client.systemType = systemType;
    client.userAddr = "10.1.2.3";
    client.userSerial = "SERIAL";
    client.platformMajor = "1010";
    client.platformMinor = minor;
    return Report{client, 1000, "127.0.0.1"};
}

// An install report; a null clientSeq is stored as an empty client_seq, as the first test checks.
Report installReport(std::optional<long long> clientSeq, const std::string& name, int code,
                     const std::string& message, long long at = 1000) {
    InstallReport install;
    install.clientSeq = clientSeq;
    install.objectClsid = "CLSID-" + name;
    install.objectName = name;
    install.resultCode = code;
    install.message = message;
    return Report{install, at, "127.0.0.1"};
}

class ReportStoreTest : public ::testing::TestWithParam<const char*> {
protected:
    // Each test gets its own ReportDatabase, so every case starts from an empty database of the
    // kind it is run with.
    ReportDatabase m_database{GetParam()};
};

TEST_P(ReportStoreTest, ClientSeqRisesAcrossConnectionsAndTextIsKeptExactly) {
    // Declares `target`, or skips the test where PostgreSQL is not installed.
    QUILLMAR_DATABASE_TARGET(m_database, target);
    // Quotes, an SQL comment and placeholder signs in a name must come back unchanged, which holds
    // only if values are never pasted into the SQL.
    const std::string hostileName = "x'); DROP TABLE install_reports; -- \"quoted\" $1 ?";
    const std::string message = "설치실패\ninstaller: Package name is \"Module\"\n\ttabbed";
    std::vector<long long> first;
    {
        ReportStore store(openDatabase(target));
        // write returns one number per report in order: a rising client sequence number for each
        // client report and 0 for each install report.
        first = store.write({clientReport("Mac OS X 10.9.5"),
                             installReport(std::nullopt, hostileName, kInstallFailed, message),
                             clientReport("Mac OS X 10.6.8")});
    }
    ASSERT_EQ(first.size(), 3u);
    EXPECT_GT(first[0], 0);
    EXPECT_EQ(first[1], 0);
    EXPECT_GT(first[2], first[0]);

    // A new connection (a restarted service) goes on above every number handed out.
    ReportStore reopened(openDatabase(target));
    const auto later = reopened.write({clientReport("Mac OS X 10.9.5")});
    EXPECT_GT(later[0], first[2]);

    // DashboardData is given a way to open its own connection rather than a shared one.
    DashboardData data([&] { return openDatabase(target); });
    const auto reports = data.table("reports");
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->rows.size(), 1u);
    EXPECT_EQ(reports->cell(0, "object_name"), hostileName);
    EXPECT_EQ(reports->cell(0, "message"), message);
    EXPECT_EQ(reports->cell(0, "client_seq"), "");
    const auto failures = data.table("failures");
    ASSERT_EQ(failures->rows.size(), 1u);
    // The failures table groups by the message's first line and keeps a whole message as its
    // example log.
    EXPECT_EQ(failures->cell(0, "message"), "설치실패");
    EXPECT_EQ(failures->cell(0, "example_log"), message);
}

TEST_P(ReportStoreTest, AFailedBatchStoresNothingOfIt) {
    QUILLMAR_DATABASE_TARGET(m_database, target);
    ReportStore store(openDatabase(target));
    {
        // A database that refuses one row in the middle of a batch.
        auto db = openDatabase(target);
        if (db->dialect() == SqlDialect::Sqlite) {
            db->runScript(
                "CREATE TRIGGER refuse BEFORE INSERT ON install_reports "
                "WHEN NEW.object_name = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        } else {
            db->runScript(
                "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                "IF NEW.object_name = 'refused' THEN RAISE EXCEPTION 'refused'; END IF; "
                "RETURN NEW; END $$ LANGUAGE plpgsql;"
                "CREATE TRIGGER refuse BEFORE INSERT ON install_reports "
                "FOR EACH ROW EXECUTE FUNCTION refuse();");
        }
    }
    // The refused third row must undo the whole batch, the client report and the "stored" row
    // included, and surface as DatabaseError.
    EXPECT_THROW(store.write({clientReport("Mac OS X 10.9.5"),
                              installReport(1, "stored", kDownloadRequested, ""),
                              installReport(1, "refused", kDownloadRequested, "")}),
                 DatabaseError);
    // The store goes on after the failure.
    EXPECT_EQ(store.write({installReport(1, "after", kDownloaded, "")}).size(), 1u);

    DashboardData data([&] { return openDatabase(target); });
    // No clients proves the client report of the failed batch was rolled back too.
    EXPECT_EQ(data.table("clients")->rows.size(), 0u);
    const auto reports = data.table("reports");
    ASSERT_EQ(reports->rows.size(), 1u);
    EXPECT_EQ(reports->cell(0, "object_name"), "after");
}

TEST_P(ReportStoreTest, DashboardTablesCountEachModulesRoadAndTheClients) {
    QUILLMAR_DATABASE_TARGET(m_database, target);
    ReportStore store(openDatabase(target));
    const auto seqs = store.write({clientReport("Mac OS X 10.9.5", "Safari", "64"),
                                   clientReport("Mac OS X 10.9.5", "Safari", "32"),
                                   clientReport("Mac OS X 10.6.8", "Chrome", "64", "6")});
    // Report times are in milliseconds, so one hour is 3,600,000.
    const long long hour = 3600 * 1000;
    // KeyGuard is requested and downloaded for two clients, installed once and fails to install
    // twice; NetShield is requested once and fails to download.
    store.write({installReport(seqs[0], "KeyGuard", kDownloadRequested, "다운로드 요청", 0),
                 installReport(seqs[0], "KeyGuard", kDownloaded, "다운로드 성공", 0),
                 installReport(seqs[0], "KeyGuard", kInstalled, "설치성공", 0),
                 installReport(seqs[1], "KeyGuard", kDownloadRequested, "다운로드 요청", hour),
                 installReport(seqs[1], "KeyGuard", kDownloaded, "다운로드 성공", hour),
                 installReport(seqs[1], "KeyGuard", kInstallFailed, "설치실패\nfirst log", hour),
                 installReport(seqs[2], "KeyGuard", kInstallFailed, "설치실패\nlatest log", hour),
                 installReport(seqs[2], "NetShield", kDownloadRequested, "다운로드 요청", hour),
                 installReport(seqs[2], "NetShield", kDownloadFailed, "다운로드 실패", hour)});

    DashboardData data([&] { return openDatabase(target); });
    const auto modules = data.table("modules");
    ASSERT_EQ(modules->rows.size(), 2u);
    EXPECT_EQ(modules->cell(0, "module"), "KeyGuard");
    // Row 0 is KeyGuard: requested by seqs[0] and seqs[1] gives 2, and its failed installs from
    // seqs[1] and seqs[2] give 2.
    EXPECT_EQ(modules->number(0, "requested"), 2);
    EXPECT_EQ(modules->number(0, "downloaded"), 2);
    EXPECT_EQ(modules->number(0, "installed"), 1);
    EXPECT_EQ(modules->number(0, "install_failed"), 2);
    EXPECT_EQ(modules->number(1, "download_failed"), 1);

    // Buckets of 3600 seconds: KeyGuard's reports fall in the buckets at 0 and at one hour,
    // NetShield's only in the bucket at one hour, giving three rows.
    const auto timeline = data.table("timeline", 3600);
    ASSERT_EQ(timeline->rows.size(), 3u);  // KeyGuard in two hours, NetShield in one
    EXPECT_EQ(timeline->number(0, "bucket_start_ms"), 0);
    EXPECT_EQ(timeline->number(0, "installed"), 1);
    EXPECT_EQ(timeline->number(1, "bucket_start_ms"), hour);
    EXPECT_EQ(timeline->number(1, "install_failed"), 2);

    const auto failures = data.table("failures");
    ASSERT_EQ(failures->rows.size(), 2u);
    EXPECT_EQ(failures->cell(0, "message"), "설치실패");
    // Two reports share the first line "설치실패"; the example log is the one written last.
    EXPECT_EQ(failures->number(0, "reports"), 2);
    EXPECT_EQ(failures->cell(0, "example_log"), "설치실패\nlatest log");
    EXPECT_EQ(failures->cell(1, "message"), "다운로드 실패");

    const auto systems = data.table("systems");
    ASSERT_EQ(systems->rows.size(), 2u);
    // The two "Mac OS X 10.9.5" clients make one row "10.9" with a count of 2.
    EXPECT_EQ(systems->cell(0, "os_version"), "10.9");
    EXPECT_EQ(systems->number(0, "clients"), 2);
    const auto browsers = data.table("browsers");
    // The browser row joins the browser's name and major version.
    EXPECT_EQ(browsers->cell(0, "browser"), "Safari 601");
    const auto architectures = data.table("architectures");
    EXPECT_EQ(architectures->cell(0, "system_type"), "64");
    // System type "64" is counted twice: the first and third clients.
    EXPECT_EQ(architectures->number(0, "clients"), 2);
}

// Runs every test once per database kind, named by the kind.
INSTANTIATE_TEST_SUITE_P(Databases, ReportStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
