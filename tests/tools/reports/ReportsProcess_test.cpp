// quillmar-reports as real processes: killed with SIGKILL in the middle of a load of 100,000
// reports it loses none it acknowledged and hands out no client sequence number twice; two
// processes in front of one PostgreSQL database share the numbering; PostgreSQL going away in
// the middle of a load is answered with 503 until it is back.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/PostgresServer.h"
#include "tests/tools/reports/PluginQueries.h"
#include "tests/tools/reports/ReportDatabases.h"
#include "tools/reports/SqlDatabase.h"

namespace {

using namespace std::chrono_literals;
using quillmar::testing::ChildProcess;
using quillmar::testing::clientInfoQuery;
using quillmar::testing::freeLoopbackPort;
using quillmar::testing::installLogQuery;
using quillmar::testing::ReportDatabase;

// One quillmar-reports process on `port`, ready when its address line has come.
bool startService(ChildProcess& process, const std::string& database, int port) {
    // Starts the service on the given database file or connection target and port; a process that
    // cannot be launched fails at once.
    if (!process.start(
            {QUILLMAR_REPORTS_PROGRAM, "--database", database, "--port", std::to_string(port)})) {
        return false;
    }
    std::string line;
    // The service counts as ready only when its first output line, read within 30 s, begins with
    // the loopback address; rfind with position 0 is a prefix test, so any other line fails the
    // start.
    return process.readLine(line, 30s) && line.rfind("http://127.0.0.1:", 0) == 0;
}

// Sends one report until some process acknowledges it (the service may be down for a moment):
// the body of the acknowledgement, or "" when none came in time.
std::string sendUntilAcknowledged(httplib::Client& client, const std::string& target) {
    // Retries for up to 60 s: a missing answer, a refused connection, a 503 or any other non-200
    // status is retried after 20 ms. This lets a report in flight across a kill and restart reach
    // the next process.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto answer = client.Get(target);
        if (answer && answer->status == 200) return answer->body;
        std::this_thread::sleep_for(20ms);
    }
    // An empty string means no acknowledgement came within the deadline; callers treat it as
    // giving up.
    return "";
}

// Parses the number after the acknowledgement prefix. For example, "result=true&clientSeq=42"
// gives 42, while any body without the prefix, including "", gives -1.
long long clientSeqOf(const std::string& body) {
    const std::string prefix = "result=true&clientSeq=";
    return body.rfind(prefix, 0) == 0 ? std::stoll(body.substr(prefix.size())) : -1;
}

std::unique_ptr<httplib::Client> clientFor(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    // The queries are already percent-encoded by the query helpers and go out unchanged.
    client->set_url_encode(false);
    // Each sender keeps one client, reusing its connection between requests.
    client->set_keep_alive(true);
    client->set_connection_timeout(2s);
    client->set_read_timeout(30s);
    return client;
}

// Everything acknowledged: install reports by their unique object name, client numbers.
struct Acknowledged {
    // Guards both vectors; senders append to them from several threads.
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<long long> clientSeqs;
};

// Acknowledged reports a database does not hold: install reports by name, client numbers.
struct Missing {
    std::size_t names = 0;
    std::size_t clientSeqs = 0;
};

// Loads every stored object name and client number into sets, then counts each acknowledged entry
// that is absent. An acknowledged duplicate that is absent is counted once per occurrence.
Missing missingFrom(const std::string& database, const Acknowledged& acks) {
    auto db = quillmar::reports::openDatabase(database);
    std::set<std::string> storedNames;
    for (const auto& row : db->run("SELECT object_name FROM install_reports")) {
        storedNames.insert(row[0].value());
    }
    std::set<long long> storedSeqs;
    for (const auto& row : db->run("SELECT client_seq FROM clients")) {
        storedSeqs.insert(std::stoll(row[0].value()));
    }
    Missing missing;
    for (const std::string& name : acks.names) missing.names += storedNames.count(name) ? 0 : 1;
    for (long long seq : acks.clientSeqs) missing.clientSeqs += storedSeqs.count(seq) ? 0 : 1;
    return missing;
}

// Eight senders share one counter of report indexes, so each of the 100,000 indexes is sent by
// exactly one thread.
TEST(ReportsProcess, SigkillDuringALoadLosesNoAcknowledgedReportAndRepeatsNoClientSeq) {
    quillmar::testing::TempDir folder;
    const std::string database = folder.file("reports.sqlite");
    const int port = freeLoopbackPort();
    ChildProcess first;
    ASSERT_TRUE(startService(first, database, port));

    constexpr int kReports = 100000;
    // The kill comes once 30,000 reports are acknowledged, leaving most of the load for the
    // restarted process.
    constexpr int kKillAfter = 30000;
    std::atomic<int> next{0};
    std::atomic<int> acknowledged{0};
    std::atomic<bool> gaveUp{false};
    Acknowledged acks;
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([&] {
            auto client = clientFor(port);
            std::vector<std::string> names;
            std::vector<long long> seqs;
            // next++ hands out indexes atomically; every thread stops once the indexes run out or
            // any thread has given up.
            for (int i = next++; i < kReports && !gaveUp; i = next++) {
                // Every tenth index (0, 10, 20, …) asks for a client number, which gives 10,000
                // client numbers and 90,000 install reports.
                const bool clientInfo = i % 10 == 0;
                const std::string name = "report-" + std::to_string(i);
                const std::string body = sendUntilAcknowledged(
                    *client, clientInfo
                                 ? "/clientinfo?" + clientInfoQuery()
                                 : "/installlog?" + installLogQuery("1", name, 2, "다운로드 요청"));
                // No acknowledgement for 60 s, even across the restart: the flag stops all senders
                // and fails the test below.
                if (body.empty()) {
                    gaveUp = true;
                    break;
                }
                if (clientInfo) {
                    seqs.push_back(clientSeqOf(body));
                } else {
                    names.push_back(name);
                }
                ++acknowledged;
            }
            // Each thread merges its private lists once at the end, so the shared mutex is taken
            // once per thread.
            std::lock_guard<std::mutex> lock(acks.mutex);
            acks.names.insert(acks.names.end(), names.begin(), names.end());
            acks.clientSeqs.insert(acks.clientSeqs.end(), seqs.begin(), seqs.end());
        });
    }

    while (acknowledged < kKillAfter && !gaveUp) std::this_thread::sleep_for(5ms);
    // Killed with no chance to flush or shut down; whatever it acknowledged must already be
    // stored.
    first.signal(SIGKILL);
    first.wait(30s);
    long long highestBeforeRestart = 0;
    {
        // Reads the highest number the killed process left in the database; COALESCE gives 0 when
        // the table is empty.
        auto db = quillmar::reports::openDatabase(database);
        highestBeforeRestart =
            std::stoll(db->run("SELECT COALESCE(MAX(client_seq), 0) FROM clients")[0][0].value());
    }
    // Taken before the second process starts, so this counts only acknowledgements from the killed
    // process.
    const int acknowledgedBeforeKill = acknowledged;

    ChildProcess second;
    // The same port, so the senders' retries reach the new process without being told of it.
    ASSERT_TRUE(startService(second, database, port));
    // A restarted service numbers on above everything stored before.
    auto probe = clientFor(port);
    const long long afterRestart =
        clientSeqOf(sendUntilAcknowledged(*probe, "/clientinfo?" + clientInfoQuery()));
    EXPECT_GT(afterRestart, highestBeforeRestart);

    for (auto& sender : senders) sender.join();
    // Checked after all senders have joined, because gaveUp is only final then.
    ASSERT_FALSE(gaveUp);
    second.signal(SIGTERM);
    EXPECT_EQ(second.wait(30s).exitCode, 0);
    // Proves the kill landed in the middle of the load and not after it.
    EXPECT_LT(acknowledgedBeforeKill, kReports);
    // Each index adds one to acknowledged only after a 200, so 100,000 means every report was
    // acknowledged.
    EXPECT_EQ(acknowledged, kReports);

    const Missing missing = missingFrom(database, acks);
    EXPECT_EQ(missing.names, 0u) << "acknowledged install reports missing after the SIGKILL";
    std::set<long long> distinctSeqs(acks.clientSeqs.begin(), acks.clientSeqs.end());
    // The probe's number joins the set. The size equals count + 1 only if no number repeats and
    // the probe's number is new; two -1 values would also fail it.
    distinctSeqs.insert(afterRestart);
    EXPECT_EQ(distinctSeqs.size(), acks.clientSeqs.size() + 1)
        << "a clientSeq was handed out twice";
    EXPECT_EQ(missing.clientSeqs, 0u);
}

// Each thread alternates processes. Even i goes to the first and odd i to the second, and a client
// number and its install report go to the same process.
TEST(ReportsProcess, TwoProcessesInFrontOfOnePostgresShareTheNumbering) {
    ReportDatabase postgres("postgresql");
    QUILLMAR_DATABASE_TARGET(postgres, target);
    const int ports[] = {freeLoopbackPort(), freeLoopbackPort()};
    ChildProcess services[2];
    ASSERT_TRUE(startService(services[0], target, ports[0]));
    ASSERT_TRUE(startService(services[1], target, ports[1]));

    constexpr int kPerThread = 250;
    Acknowledged acks;
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value so each thread builds its own report names, for example "t2-17".
        senders.emplace_back([&, t] {
            std::unique_ptr<httplib::Client> clients[] = {clientFor(ports[0]), clientFor(ports[1])};
            for (int i = 0; i < kPerThread; ++i) {
                httplib::Client& client = *clients[i % 2];
                const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                const long long seq =
                    clientSeqOf(sendUntilAcknowledged(client, "/clientinfo?" + clientInfoQuery()));
                // The install report carries the number just handed out, so the join at the end
                // can match it to a client row.
                const bool stored =
                    !sendUntilAcknowledged(
                         client,
                         "/installlog?" + installLogQuery(std::to_string(seq), name, 0, "설치성공"))
                         .empty();
                std::lock_guard<std::mutex> lock(acks.mutex);
                acks.clientSeqs.push_back(seq);
                if (stored) acks.names.push_back(name);
            }
        });
    }
    for (auto& sender : senders) sender.join();

    std::set<long long> distinct(acks.clientSeqs.begin(), acks.clientSeqs.end());
    // 1,000 distinct numbers from two processes show they never handed out the same one.
    EXPECT_EQ(distinct.size(), 4u * kPerThread);
    // A -1 would mean an acknowledgement body without the expected prefix.
    EXPECT_EQ(distinct.count(-1), 0u);
    EXPECT_EQ(acks.names.size(), 4u * kPerThread);

    // One process restarted goes on above every number either of them handed out.
    services[0].signal(SIGTERM);
    // SIGTERM is a clean shutdown and must end with exit code 0.
    EXPECT_EQ(services[0].wait(30s).exitCode, 0);
    ChildProcess restarted;
    ASSERT_TRUE(startService(restarted, target, ports[0]));
    auto probe = clientFor(ports[0]);
    // *distinct.rbegin() is the largest number either process handed out, because std::set is
    // ordered.
    EXPECT_GT(clientSeqOf(sendUntilAcknowledged(*probe, "/clientinfo?" + clientInfoQuery())),
              *distinct.rbegin());

    auto db = quillmar::reports::openDatabase(target);
    EXPECT_EQ(db->run("SELECT COUNT(*) FROM install_reports")[0][0].value(),
              std::to_string(4 * kPerThread));
    // Counts only reports whose client_seq matches a stored client, so every stored report refers
    // to an existing client.
    EXPECT_EQ(db->run("SELECT COUNT(*) FROM install_reports r JOIN clients c "
                      "ON c.client_seq = r.client_seq")[0][0]
                  .value(),
              std::to_string(4 * kPerThread));
}

// PostgreSQL stopped as by a crash in the middle of a load: while it is away every report is
// answered 503 (acknowledged never), the service stays up, and once the server is back it
// stores again; nothing acknowledged is lost and no clientSeq is handed out twice.
TEST(ReportsProcess, PostgresGoingAwayMidLoadIsAnswered503UntilItIsBack) {
    quillmar::testing::PostgresServer postgres;
    // The skip is also printed to stderr so it stands out in the test output.
    if (postgres.notInstalled()) {
        std::fprintf(stderr, "\n*** SKIPPED: %s ***\n\n", postgres.problem().c_str());
        GTEST_SKIP() << postgres.problem();
    }
    ASSERT_TRUE(postgres.running()) << postgres.problem();
    const std::string target = postgres.createDatabase("reports");
    const int port = freeLoopbackPort();
    ChildProcess service;
    ASSERT_TRUE(startService(service, target, port));

    std::atomic<int> next{0};
    std::atomic<int> acknowledged{0};
    std::atomic<int> unavailable{0};
    std::atomic<bool> stopping{false};
    Acknowledged acks;
    std::mutex unexpectedMutex;
    std::vector<std::string> unexpected;
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            auto client = clientFor(port);
            // Unlike the SIGKILL test, each request is sent once and never retried, so every 503
            // and every failure is counted.
            while (!stopping) {
                const int i = next++;
                const bool clientInfo = i % 10 == 0;
                const std::string name = "report-" + std::to_string(i);
                auto answer = client->Get(
                    clientInfo ? "/clientinfo?" + clientInfoQuery()
                               : "/installlog?" + installLogQuery("1", name, 3, "다운로드 성공"));
                // The lock is held across the whole outcome, so acknowledged and acks stay in step
                // for the checks below.
                std::lock_guard<std::mutex> lock(acks.mutex);
                if (answer && answer->status == 200) {
                    if (clientInfo) {
                        acks.clientSeqs.push_back(clientSeqOf(answer->body));
                    } else {
                        acks.names.push_back(name);
                    }
                    ++acknowledged;
                } else if (answer && answer->status == 503) {
                    ++unavailable;
                    std::this_thread::sleep_for(5ms);
                } else {
                    std::lock_guard<std::mutex> unexpectedLock(unexpectedMutex);
                    unexpected.push_back(answer
                                             ? std::to_string(answer->status) + " " + answer->body
                                             : "no answer: " + httplib::to_string(answer.error()));
                }
            }
        });
    }
    // Polls every 10 ms for up to 60 s and returns the condition's final value, so a timeout shows
    // up as false.
    const auto waitFor = [](const std::function<bool()>& condition) {
        for (auto waited = 0ms; waited < 60s && !condition(); waited += 10ms) {
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    };

    // 2000 acknowledgements before the stop ensure the stop lands in the middle of a running load.
    EXPECT_TRUE(waitFor([&] { return acknowledged >= 2000; }));
    ASSERT_TRUE(postgres.stop());
    // Taken right after the stop; requests already in flight may still be acknowledged after this
    // point.
    const int acknowledgedWhenStopped = acknowledged;
    // Away for a while: only 503s, and the service keeps answering them.
    EXPECT_TRUE(waitFor([&] { return unavailable >= 200; }));
    // Commits in flight when the server went may still be answered; nothing after them.
    std::this_thread::sleep_for(500ms);
    // After the 500 ms grace, the count must stay frozen for a full second while the database is
    // away.
    const int acknowledgedWhileAway = acknowledged;
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(acknowledged, acknowledgedWhileAway) << "acknowledged while PostgreSQL was away";
    // Four senders each have at most one request outstanding, so at most 4 more can be
    // acknowledged after the stop.
    EXPECT_LE(acknowledgedWhileAway - acknowledgedWhenStopped, 4);  // one request per sender

    ASSERT_TRUE(postgres.start()) << postgres.problem();
    // 2000 further acknowledgements show the service stores again without being restarted.
    EXPECT_TRUE(waitFor([&] { return acknowledged >= acknowledgedWhileAway + 2000; }))
        << "nothing stored after PostgreSQL came back";
    // Senders see the flag at their next loop turn; join waits for their last request.
    stopping = true;
    for (auto& sender : senders) sender.join();
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(30s).exitCode, 0);
    EXPECT_TRUE(unexpected.empty())
        << unexpected.size()
        << " unexpected answers, the first: " << (unexpected.empty() ? "" : unexpected.front());

    // Every acknowledged install name and client number from before, during and after the outage
    // must be in the database.
    const Missing missing = missingFrom(target, acks);
    EXPECT_EQ(missing.names, 0u) << "acknowledged install reports missing";
    const std::set<long long> distinctSeqs(acks.clientSeqs.begin(), acks.clientSeqs.end());
    // Unlike the SIGKILL test, there is no probe number, so the set size must equal the count
    // exactly.
    EXPECT_EQ(distinctSeqs.size(), acks.clientSeqs.size()) << "a clientSeq was handed out twice";
    EXPECT_EQ(missing.clientSeqs, 0u);
}

}  // namespace
