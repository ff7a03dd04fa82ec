// quillmar-reports over real HTTP, in-process on a SQLite file: the answers the plug-in reads,
// every kind of bad input refused with its counter and nothing stored, the dashboard on its
// own address behind a token, and a flood turned away.
#include <gtest/gtest.h>

#include <httplib.h>
#include <json/json.h>

#include "tests/support/TempDir.h"
#include "tests/tools/reports/PluginQueries.h"
#include "tools/reports/ReportsServer.h"

namespace {

using namespace quillmar::reports;
using quillmar::testing::clientInfoQuery;
using quillmar::testing::installLogQuery;
using quillmar::testing::TempDir;

Json::Value parseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

class ReportsServerTest : public ::testing::Test {
protected:
    void start(ReportsOptions options = {}) {
        options.database = m_folder.file("reports.sqlite");
        m_server = std::make_unique<ReportsServer>(options);
        std::string error;
        ASSERT_TRUE(m_server->start(error)) << error;
        m_client = std::make_unique<httplib::Client>(m_server->baseUrl());
        // The query goes out as the plug-in made it, as a browser sends it.
        m_client->set_url_encode(false);
        m_dashboard = std::make_unique<httplib::Client>(m_server->dashboardUrl());
    }

    httplib::Result report(const std::string& path, const std::string& query) {
        return m_client->Get(path + "?" + query);
    }

    Json::Value table(const std::string& name) {
        auto answer = m_dashboard->Get("/api/" + name);
        EXPECT_TRUE(answer);
        return answer ? parseJson(answer->body) : Json::Value();
    }

    TempDir m_folder;
    std::unique_ptr<ReportsServer> m_server;
    std::unique_ptr<httplib::Client> m_client;
    std::unique_ptr<httplib::Client> m_dashboard;
};

TEST_F(ReportsServerTest, AnswersAsThePluginReadsAndStoresEveryReport) {
    start();
    auto first = report("/clientinfo", clientInfoQuery());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    // The plug-in reads up to the end of the body, untrimmed: nothing may follow the number.
    EXPECT_EQ(first->body, "result=true&clientSeq=1");
    auto second = report("/clientinfo", clientInfoQuery("Mac OS X 10.6.8"));
    EXPECT_EQ(second->body, "result=true&clientSeq=2");

    // A message long enough for the base64 line breaks, which travel URL-encoded.
    const std::string log =
        "설치실패\ninstaller: Package name is KeyGuard\n" + std::string(80, '*');
    auto installed = report("/installlog", installLogQuery("2", "KeyGuard 보안", 1, log));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->status, 200);
    // A report sent before any number came back carries an empty clientSeq.
    EXPECT_EQ(
        report("/installlog", installLogQuery("", "KeyGuard 보안", 2, "다운로드 요청"))->status,
        200);

    const Json::Value reports = table("reports");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["client_seq"].asInt(), 2);
    EXPECT_EQ(reports[0]["os_version"].asString(), "10.9");
    EXPECT_EQ(reports[0]["object_name"].asString(), "KeyGuard 보안");
    EXPECT_EQ(reports[0]["message"].asString(), log);
    EXPECT_TRUE(reports[1]["client_seq"].isNull());
    EXPECT_EQ(reports[1]["message"].asString(), "다운로드 요청");
}

// The plug-in reports the installer's whole output after "설치실패", unshortened: base64 and
// URL encoding make the query a third longer again. A long log is acknowledged and stored whole.
TEST_F(ReportsServerTest, AnInstallReportWithALongInstallerLogIsStoredWhole) {
    start();
    std::string log = "설치실패\n";
    for (int line = 0; log.size() < 6 * 1024; ++line) {
        log += "installer: 패키지 설치 중 오류가 발생했습니다 (" + std::to_string(line) + ")\n";
    }
    const std::string query = installLogQuery("7", "KeyGuard 보안", 1, log);
    ASSERT_GT(query.size(), 8192u) << "the report must be longer than an 8 KiB request line";
    auto answer = report("/installlog", query);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "result=true");
    const Json::Value reports = table("reports");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["message"].asString(), log);
    EXPECT_EQ(reports[0]["client_seq"].asInt(), 7);
}

TEST_F(ReportsServerTest, BadInputIsRefusedCountedAndNotStored) {
    start();
    const std::string good = installLogQuery("1", "KeyGuard", 0, "설치성공");
    const std::string notUtf8Base64 = "%2F%2F4%3D";  // base64 of 0xFF 0xFE
    const struct {
        const char* what;
        std::string path;
        std::string query;
        int status;
        Rejection counted;
    } cases[] = {
        {"bad percent escape", "/installlog", good + "%zz", 400, Rejection::Malformed},
        {"field without =", "/installlog", good + "&junk", 400, Rejection::Malformed},
        {"unknown field", "/installlog", good + "&admin=1", 400, Rejection::UnknownField},
        {"missing field", "/clientinfo", "browserName=Safari", 400, Rejection::MissingField},
        {"field twice", "/installlog", good + "&resultCode=0", 400, Rejection::DuplicateField},
        {"not UTF-8", "/installlog", installLogQuery("1", "\xff\xfe", 0, ""), 400,
         Rejection::Encoding},
        {"line break in a name", "/installlog", installLogQuery("1", "a\nb", 0, ""), 400,
         Rejection::Encoding},
        {"message not base64", "/installlog",
         "clientSeq=1&objectCLSID=c&objectName=n&resultCode=1&resultMessage=%40%40%40"
         "&messageEncoding=UTF-8",
         400, Rejection::Encoding},
        {"message not UTF-8", "/installlog",
         "clientSeq=1&objectCLSID=c&objectName=n&resultCode=1&resultMessage=" + notUtf8Base64 +
             "&messageEncoding=UTF-8",
         400, Rejection::Encoding},
        {"another encoding", "/installlog",
         "clientSeq=1&objectCLSID=c&objectName=n&resultCode=1&resultMessage="
         "&messageEncoding=EUC-KR",
         400, Rejection::Encoding},
        {"unknown result code", "/installlog", installLogQuery("1", "n", 7, ""), 400,
         Rejection::BadValue},
        {"platformMajor not a number", "/clientinfo",
         clientInfoQuery().replace(clientInfoQuery().find("platformMajor=1010"), 18,
                                   "platformMajor=x"),
         400, Rejection::BadValue},
        {"clientSeq not a number", "/installlog", installLogQuery("1;DROP", "n", 0, ""), 400,
         Rejection::BadValue},
        {"over-long field", "/installlog", installLogQuery("1", std::string(2000, 'n'), 0, ""), 414,
         Rejection::TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = m_server->rejections().of(c.counted);
        auto answer = report(c.path, c.query);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(
            answer->body.rfind(std::string("result=false&error=") + rejectionName(c.counted), 0),
            0u)
            << answer->body;
        EXPECT_EQ(m_server->rejections().of(c.counted), before + 1);
    }
    // Longer than any address a browser sends: refused and counted, whether the request is
    // read whole (just over the limit) or refused while it is read (far over it), and so are
    // headers no browser sends and a request that is not HTTP.
    const std::string prefix = "clientSeq=1&objectCLSID=c&objectName=n&resultCode=1&resultMessage=";
    const std::string overLimit = prefix + std::string(kMaxQueryBytes - prefix.size() + 1, 'A');
    for (const std::string& query : {overLimit, overLimit + std::string(1 << 20, 'A')}) {
        const auto before = m_server->rejections().of(Rejection::TooLong);
        auto huge = report("/installlog", query);
        ASSERT_TRUE(huge);
        EXPECT_EQ(huge->status, 414);
        EXPECT_EQ(m_server->rejections().of(Rejection::TooLong), before + 1);
    }
    {
        const auto before = m_server->rejections().of(Rejection::TooLong);
        auto answer =
            m_client->Get("/installlog?" + good, {{"X-Padding", std::string(1 << 20, 'p')}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 431);
        EXPECT_EQ(m_server->rejections().of(Rejection::TooLong), before + 1);
    }
    {
        const auto before = m_server->rejections().of(Rejection::Malformed);
        httplib::Client raw(m_server->baseUrl());
        auto answer = raw.Get("/installlog?" + good, {{"Content-Length", "x"}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status / 100, 4);
        EXPECT_EQ(m_server->rejections().of(Rejection::Malformed), before + 1);
    }

    EXPECT_EQ(table("reports").size(), 0u);
    EXPECT_EQ(table("clients").size(), 0u);
    // The service is still answering.
    EXPECT_EQ(report("/installlog", good)->status, 200);
}

TEST_F(ReportsServerTest, DashboardOnItsOwnAddressBehindAToken) {
    ReportsOptions options;
    options.dashboardAddress = "127.0.0.1";
    options.dashboardToken = "s3cret/token";
    start(options);
    ASSERT_NE(m_server->dashboardUrl(), m_server->baseUrl());
    ASSERT_EQ(report("/clientinfo", clientInfoQuery())->status, 200);
    ASSERT_EQ(
        report("/installlog", installLogQuery("1", "=HYPERLINK(\"x\")", 1, "설치실패"))->status,
        200);

    // The reports' address shows nothing of the dashboard, and the dashboard's takes no report.
    EXPECT_EQ(m_client->Get("/")->status, 404);
    EXPECT_EQ(m_client->Get("/api/clients?token=s3cret%2Ftoken")->status, 404);
    EXPECT_EQ(
        m_dashboard->Get("/clientinfo?" + clientInfoQuery() + "&token=s3cret%2Ftoken")->status,
        404);

    EXPECT_EQ(m_dashboard->Get("/")->status, 401);
    EXPECT_EQ(m_dashboard->Get("/api/clients?token=wrong")->status, 401);
    auto page = m_dashboard->Get("/?token=s3cret%2Ftoken");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<svg"), std::string::npos);
    // Links on the page carry the token, so the JSON and CSV open from it.
    EXPECT_NE(page->body.find("/api/modules?bucket=3600&amp;token=s3cret%2Ftoken"),
              std::string::npos);
    // A report's text is shown as text, never as markup.
    EXPECT_EQ(page->body.find("=HYPERLINK(\"x\")"), std::string::npos);

    auto csv =
        m_dashboard->Get("/api/reports?format=csv", {{"Authorization", "Bearer s3cret/token"}});
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->status, 200);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    // A spreadsheet opening the export runs no formula from a report.
    EXPECT_NE(csv->body.find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << csv->body;
    EXPECT_EQ(m_server->rejections().table().rows.back()[1], "2");  // unauthorized
}

// More browsers connected than requests are handled at once: each report waits for its turn,
// none is turned away.
TEST_F(ReportsServerTest, ConnectionsBeyondTheRequestsHandledAtOnceWaitTheirTurn) {
    ReportsOptions options;
    options.threads = 2;
    start(options);
    std::vector<std::unique_ptr<httplib::Client>> browsers;
    for (int i = 0; i < 5; ++i) {
        browsers.push_back(std::make_unique<httplib::Client>(m_server->baseUrl()));
        browsers.back()->set_url_encode(false);
        browsers.back()->set_keep_alive(true);
    }
    for (int round = 0; round < 2; ++round) {
        for (auto& browser : browsers) {
            auto answer = browser->Get("/clientinfo?" + clientInfoQuery());
            ASSERT_TRUE(answer) << httplib::to_string(answer.error());
            EXPECT_EQ(answer->status, 200);
        }
    }
    EXPECT_EQ(table("clients").size(), 10u);
}

TEST_F(ReportsServerTest, AFloodIsTurnedAway) {
    ReportsOptions options;
    options.maxWaiting = 0;
    start(options);
    auto answer = report("/clientinfo", clientInfoQuery());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 429);
    EXPECT_EQ(m_server->rejections().of(Rejection::Flood), 1u);
}

}  // namespace
