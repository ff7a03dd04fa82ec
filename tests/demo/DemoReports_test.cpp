// The demo end to end with its log server on PostgreSQL: the page in quillmar-browser installs
// the demo's modules, the plug-in reports every step to quillmar-reports, which stores them in
// a PostgreSQL server this test starts; the demo's own check reads them back through the
// dashboard's API, and the database holds exactly the run's reports.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PostgresServer.h"

namespace {

using quillmar::testing::PostgresServer;

std::vector<std::vector<std::string>> rows(const std::string& uri, const std::string& sql) {
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(uri.c_str()), PQfinish);
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()),
                                                         PQclear);
    std::vector<std::vector<std::string>> table;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            row.push_back(PQgetvalue(result.get(), r, c));
        table.push_back(row);
    }
    return table;
}

TEST(DemoReports, TheDemoRunReportsIntoPostgresAndTheDashboardShowsIt) {
    PostgresServer postgres;
    if (postgres.notInstalled()) {
        std::fprintf(stderr, "\n*** SKIPPED: %s ***\n\n", postgres.problem().c_str());
        GTEST_SKIP() << postgres.problem();
    }
    ASSERT_TRUE(postgres.running()) << postgres.problem();
    const std::string database = postgres.createDatabase("demo_reports");

    const auto demo = quillmar::testing::runProcess(
        {"/bin/bash", QUILLMAR_RUN_DEMO, QUILLMAR_BUILD_FOLDER, "--check"},
        {{"QUILLMAR_DEMO_REPORTS_DATABASE", database}}, {}, std::chrono::seconds(280));
    ASSERT_EQ(demo.exitCode, 0) << demo.out << demo.err;
    EXPECT_NE(demo.out.find("Demo check passed."), std::string::npos);

    const auto clients = rows(database, "SELECT client_seq, os_version FROM clients");
    ASSERT_EQ(clients.size(), 1u);
    const auto reports = rows(database,
                              "SELECT client_seq, object_name, result_code, message "
                              "FROM install_reports ORDER BY report_id");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DemoKeyboard", "다운로드 요청"}, {"DemoKeyboard", "다운로드 성공"},
        {"DemoKeyboard", "설치성공"},      {"DemoSign", "다운로드 요청"},
        {"DemoSign", "다운로드 성공"},     {"DemoSign", "설치성공"}};
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i][0], clients[0][0]);
        EXPECT_EQ(reports[i][1], expected[i].first);
        EXPECT_EQ(reports[i][3], expected[i].second);
    }
}

}  // namespace
