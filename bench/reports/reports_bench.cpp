// quillmar-reports' ingestion: reports acknowledged per second and the 99th percentile of the
// time from sending a report to its acknowledgement, with many clients at once, against the
// limit of the same database: a plain loop of the same prepared INSERT, 1,000 rows to a commit
// (more than the service's group commits hold under this load, so an upper bound). SQLite on disk
// and a PostgreSQL server this program starts (as the tests do). Not a Google Benchmark program: it
// drives a real quillmar-reports process over real HTTP on 127.0.0.1, and ends with the rows
// scripts/bench.sh gathers.
//   reports_bench [--reports N] [--connections N] [--sqlite-folder DIR]
#include <signal.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"
#include "tools/reports/SqlDatabase.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillmar::testing::freeLoopbackPort;
using namespace std::chrono_literals;

// A report as the plug-in sends it: one client-information report in ten, install reports
// with a short message otherwise.
std::string reportTarget(int i) {
    if (i % 10 == 0) {
        return "/clientinfo?browserInfo=601.7.8&browserName=Safari&browserVersion=601"
               "&clientSeq=0&osInfo=Mac+OS+X+10.9.5&systemType=64&userAddr=192.168.0.7"
               "&userSerial=00:1c:42:aa:bb:cc&platformMajor=10&platformMinor=9";
    }
    return "/installlog?clientSeq=" + std::to_string(i / 10 + 1) +
           "&objectCLSID=CLSID-0001&objectName=KeyGuard&resultCode=" + std::to_string(i % 5) +
           "&resultMessage=64uk7Jq066Gc65OcIOyalOyyrQ%3D%3D&messageEncoding=UTF-8";
}

struct LoadResult {
    double reportsPerSecond = 0;
    double p99Ms = 0;
    double medianMs = 0;
    long failures = 0;
};

LoadResult runLoad(int port, int reports, int connections) {
    std::atomic<int> next{0};
    std::atomic<long> failures{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_url_encode(false);
            client.set_keep_alive(true);
            client.set_read_timeout(30s);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            for (int i = next++; i < reports; i = next++) {
                const auto sent = Clock::now();
                auto answer = client.Get(reportTarget(i));
                const auto acknowledged = Clock::now();
                if (!answer || answer->status != 200) {
                    ++failures;
                    continue;
                }
                mine.push_back(
                    std::chrono::duration<double, std::milli>(acknowledged - sent).count());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    LoadResult result;
    result.failures = failures;
    result.reportsPerSecond = static_cast<double>(all.size()) / seconds;
    if (!all.empty()) {
        result.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        result.medianMs = all[all.size() / 2];
    }
    return result;
}

// The same INSERT the service runs for an install report, prepared once, `perTransaction`
// rows to a commit: what the database itself takes.
double insertLoopPerSecond(const std::string& database, int rows, int perTransaction) {
    auto db = quillmar::reports::openDatabase(database);
    const std::string insert =
        "INSERT INTO install_reports (received_at, peer_address, client_seq, object_clsid, "
        "object_name, result_code, message, message_summary) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
    const auto start = Clock::now();
    for (int done = 0; done < rows;) {
        db->begin();
        for (int k = 0; k < perTransaction && done < rows; ++k, ++done) {
            db->run(insert, {1000LL, std::string("127.0.0.1"), static_cast<long long>(done),
                             std::string("CLSID-0001"), std::string("KeyGuard"), 2LL,
                             std::string("다운로드 요청"), std::string("다운로드 요청")});
        }
        db->commit();
    }
    return rows / std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kRowsPerCommit = 1000;

struct Figures {
    LoadResult load;
    double limit = 0;
};

bool measure(const std::string& name, const std::string& database, int reports, int connections,
             Figures& figures) {
    const int port = freeLoopbackPort();
    quillmar::testing::ChildProcess service;
    if (!service.start({QUILLMAR_REPORTS_PROGRAM, "--database", database, "--port",
                        std::to_string(port), "--threads", std::to_string(connections + 8)})) {
        std::fprintf(stderr, "%s: quillmar-reports does not start\n", name.c_str());
        return false;
    }
    std::string line;
    if (!service.readLine(line, 30s)) {
        std::fprintf(stderr, "%s: quillmar-reports gave no address\n", name.c_str());
        return false;
    }
    runLoad(port, std::min(reports / 10, 5000), connections);  // warm-up
    figures.load = runLoad(port, reports, connections);
    service.signal(SIGTERM);
    service.wait(60s);
    figures.limit = insertLoopPerSecond(database, reports, kRowsPerCommit);
    std::printf(
        "%s: %.0f reports/s, median %.2f ms, p99 %.2f ms, %ld failed; INSERT loop "
        "(%d rows a commit) %.0f rows/s\n",
        name.c_str(), figures.load.reportsPerSecond, figures.load.medianMs, figures.load.p99Ms,
        figures.load.failures, kRowsPerCommit, figures.limit);
    return true;
}

// Rows for scripts/bench.sh: the rate beside the INSERT loop (the ratio is the service's share
// of the database's own rate), the goal on the rate itself; the p99 beside the median.
void printRows(const std::string& name, int connections, const Figures& figures, bool withGoal) {
    const double rate = figures.load.reportsPerSecond;
    std::printf(
        "ROW|quillmar-reports ingestion, %s, %d connections (reports/s; limit: prepared "
        "INSERT loop)|%.0f /s|%.0f /s|%.3f|%s|%s\n",
        name.c_str(), connections, rate, figures.limit,
        figures.limit > 0 ? rate / figures.limit : 0.0, withGoal ? ">= 10000 /s" : "-",
        withGoal ? (rate >= 10000 ? "yes" : "NO") : "-");
    std::printf(
        "ROW|quillmar-reports acknowledgement p99, %s (beside: median)|%.2f ms|%.2f ms|"
        "%.3f|%s|%s\n",
        name.c_str(), figures.load.p99Ms, figures.load.medianMs,
        figures.load.medianMs > 0 ? figures.load.p99Ms / figures.load.medianMs : 0.0,
        withGoal ? "<= 10 ms" : "-",
        withGoal ? (figures.load.p99Ms <= 10 && figures.load.p99Ms > 0 ? "yes" : "NO") : "-");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int reports = 50000;
    int connections = 64;
    std::string sqliteFolder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--reports")) reports = std::max(1000, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--connections"))
            connections = std::clamp(std::atoi(argv[i + 1]), 1, 512);
        if (!std::strcmp(argv[i], "--sqlite-folder")) sqliteFolder = argv[i + 1];
    }

    quillmar::testing::TempDir folder(sqliteFolder);
    Figures sqlite;
    if (measure("SQLite", folder.file("bench.sqlite"), reports, connections, sqlite)) {
        printRows("SQLite", connections, sqlite, true);
    }
    quillmar::testing::PostgresServer postgres;
    if (!postgres.running()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", postgres.problem().c_str());
        return 0;
    }
    Figures pg;
    if (measure("PostgreSQL", postgres.createDatabase("bench"), reports, connections, pg)) {
        printRows("PostgreSQL", connections, pg, false);
    }
    return 0;
}
