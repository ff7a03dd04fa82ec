// The ctest fixture "e2e_reports": quillmar-reports on SQLite and on PostgreSQL, running for the
// whole end-to-end suite, and the check after it that each holds every report the scenarios
// forwarded to it (tests/e2e/ReportForwarder.h).
//   reports_ledger_fixture start FOLDER   starts a keeper process that runs a PostgreSQL
//                                         server and both services, and returns once they
//                                         answer; FOLDER/services lists them
//   reports_ledger_fixture check FOLDER   compares FOLDER/ledger.jsonl with both databases,
//                                         then stops the keeper
// Where PostgreSQL is not installed, the PostgreSQL half is skipped, loudly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"
#include "tools/reports/SqlDatabase.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillmar::testing::ChildProcess;

// One service as a line of FOLDER/services gives it. The name is the line's first word, such as
// sqlite or postgresql. The url has no trailing slash. The database is what the service was
// started with after --database, and compare opens it again with openDatabase.
struct ServiceEntry {
    std::string name;
    std::string url;
    std::string database;
};

// What readState gets back from FOLDER/services. keeper stays -1 when no keeper line was read, and
// stopKeeper treats that as nothing to stop. skipped stays empty when PostgreSQL ran.
struct FixtureState {
    std::vector<ServiceEntry> services;
    pid_t keeper = -1;
    std::string skipped;  // why the PostgreSQL half is skipped
};

FixtureState readState(const std::string& folder) {
    FixtureState state;
    std::ifstream in(folder + "/services");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name == "keeper") {
            fields >> state.keeper;
        } else if (name == "skipped") {
            // std::ws drops the space after the word, so the reason starts at its first letter and
            // may itself hold spaces.
            std::getline(fields >> std::ws, state.skipped);
        } else {
            ServiceEntry service{name, "", ""};
            fields >> service.url >> service.database;
            state.services.push_back(service);
        }
    }
    return state;
}

// kill with signal 0 sends nothing and only tests whether the process can still be found, so a
// failure counts as gone.
bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    // A keeper whose parent is gone may stay a zombie where nothing reaps orphans.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name in /proc/PID/stat sits in parentheses and may itself contain ')', so the
    // last ')' is searched. The state letter is two characters after it, past one space. For
    // example, "1234 (keeper) Z ..." reads as a zombie.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

void stopKeeper(pid_t keeper) {
    // A pid of -1, from a services file with no keeper line, and an already gone keeper both
    // return at once.
    if (keeper <= 0 || processGone(keeper)) return;
    kill(keeper, SIGTERM);
    // Polls every 100 ms at most 600 times, so the keeper gets 60 seconds to stop its services
    // before SIGKILL.
    for (int waited = 0; waited < 600 && !processGone(keeper); ++waited) {
        std::this_thread::sleep_for(100ms);
    }
    if (!processGone(keeper)) {
        std::fprintf(stderr, "the keeper %d did not stop: killed\n", keeper);
        kill(keeper, SIGKILL);
    }
}

// A quillmar-reports process on `database`, ready when its address line has come.
bool startService(ChildProcess& service, const std::string& database, std::string& url) {
    if (!service.start(
            {QUILLMAR_REPORTS_PROGRAM, "--database", database, "--address", "127.0.0.1"})) {
        return false;
    }
    if (!service.readLine(url, 60s) || url.rfind("http://", 0) != 0) return false;
    if (!url.empty() && url.back() == '/') url.pop_back();
    return true;
}

// The keeper: runs until SIGTERM, then stops both services and the PostgreSQL server.
int keep(const std::string& folder, int ready) {
    // SIGTERM and SIGINT are blocked so they stay pending instead of ending the process.
    // sigtimedwait below takes them, so the keeper can stop its services first.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    std::ostringstream services;
    services << "keeper " << getpid() << "\n";
    ChildProcess sqlite;
    std::string url;
    const std::string sqliteFile = folder + "/reports.sqlite";
    // Returning here ends the keeper without writing the ready byte. start then reads end of file
    // on the pipe and prints keeper.log.
    if (!startService(sqlite, sqliteFile, url)) {
        std::fprintf(stderr, "quillmar-reports on SQLite did not start\n");
        return 1;
    }
    services << "sqlite " << url << " " << sqliteFile << "\n";

    quillmar::testing::PostgresServer postgres;
    ChildProcess onPostgres;
    // There are three outcomes. With no PostgreSQL installed, a skipped line is recorded and only
    // SQLite runs. An installed server that is not running fails the fixture. Otherwise an
    // e2e_reports database gets its own service.
    if (postgres.notInstalled()) {
        services << "skipped " << postgres.problem() << "\n";
    } else if (!postgres.running()) {
        std::fprintf(stderr, "PostgreSQL did not start: %s\n", postgres.problem().c_str());
        return 1;
    } else {
        const std::string target = postgres.createDatabase("e2e_reports");
        if (!startService(onPostgres, target, url)) {
            std::fprintf(stderr, "quillmar-reports on PostgreSQL did not start\n");
            return 1;
        }
        services << "postgresql " << url << " " << target << "\n";
    }
    {
        // The list is written to services.new and renamed, so start and check read either no file
        // or the whole one. The temporary stream is closed at the end of its statement, before the
        // rename.
        std::ofstream(folder + "/services.new") << services.str();
        fs::rename(folder + "/services.new", folder + "/services");
    }
    // The ready byte is written only after the services file is in place. That way start finds
    // every entry once it reads 'R'.
    const char done = 'R';
    if (write(ready, &done, 1) != 1) return 1;
    close(ready);

    const timespec second{1, 0};
    // sigtimedwait returns -1 after each second without SIGTERM or SIGINT, so this loop runs until
    // one of them is taken.
    while (sigtimedwait(&stop, nullptr, &second) < 0) {
        // Whatever the services print is read, so that no pipe fills and stops them.
        std::string line;
        for (ChildProcess* service : {&sqlite, &onPostgres}) {
            // A ChildProcess that was never started, such as onPostgres when PostgreSQL is
            // skipped, has no pid and is passed over.
            if (service->pid() > 0) service->readLine(line, 0ms);
        }
    }
    // Each started service gets SIGTERM and up to 30 seconds. Its collected output goes to stderr,
    // which is keeper.log in the keeper.
    for (ChildProcess* service : {&sqlite, &onPostgres}) {
        if (service->pid() <= 0) continue;
        service->signal(SIGTERM);
        const auto result = service->wait(30s);
        std::fprintf(stderr, "%s%s", result.out.c_str(), result.err.c_str());
    }
    return 0;
}

int start(const std::string& folder) {
    fs::create_directories(folder);
    // What an interrupted earlier run left behind.
    stopKeeper(readState(folder).keeper);
    // The SQLite -wal and -shm files go with the database, so the new run starts from an empty
    // one. Removal errors are ignored, since most of these files are usually absent.
    for (const char* name : {"services", "ledger.jsonl", "reports.sqlite", "reports.sqlite-wal",
                             "reports.sqlite-shm", "keeper.log"}) {
        std::error_code ignored;
        fs::remove(folder + "/" + name, ignored);
    }
    int ready[2];
    // With O_CLOEXEC, no program the keeper executes keeps an end of the ready pipe.
    if (pipe2(ready, O_CLOEXEC) != 0) return 1;
    const pid_t keeper = fork();
    if (keeper < 0) return 1;
    if (keeper == 0) {
        // Away from ctest's session and its output pipes, which ctest waits on to close.
        setsid();
        // stdin reads /dev/null, and stdout and stderr append to keeper.log, which start prints if
        // the keeper fails.
        const int log = open((folder + "/keeper.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        dup2(log, 1);
        dup2(log, 2);
        close(ready[0]);
        const int code = keep(folder, ready[1]);
        // _Exit skips atexit handlers and static destructors copied from the parent, and it does
        // not flush stdio. fflush runs first so nothing written to keeper.log is lost.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    // Once the parent drops the write end, a keeper that exits early makes read return 0 instead
    // of leaving it waiting.
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char done = 0;
    // Waits at most 300 seconds (300 × 1000 ms). The start counts only when the single byte read
    // is 'R'.
    const bool started =
        poll(&wait, 1, 300 * 1000) == 1 && read(ready[0], &done, 1) == 1 && done == 'R';
    close(ready[0]);
    if (!started) {
        std::fprintf(stderr, "the services did not start:\n%s\n",
                     quillmar::testing::readFile(folder + "/keeper.log").c_str());
        // On a timeout the keeper may still be running and holding services, so it is stopped
        // here.
        stopKeeper(keeper);
        return 1;
    }
    const FixtureState state = readState(folder);
    for (const ServiceEntry& service : state.services) {
        std::printf("quillmar-reports on %s: %s\n", service.name.c_str(), service.url.c_str());
    }
    if (!state.skipped.empty()) {
        std::printf("\n*** SKIPPED: quillmar-reports on PostgreSQL: %s ***\n\n",
                    state.skipped.c_str());
    }
    return 0;
}

// An install report as compared: clientSeq ("" for none), CLSID, name, code, message.
using InstallRow = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// A NULL column compares as "", the same value asString gives for a field the ledger lacks.
std::string text(const std::optional<std::string>& cell) {
    return cell.value_or("");
}

// Differences between the ledger's reports and what `service` holds; empty when it holds every
// one and nothing else.
std::vector<std::string> compare(const ServiceEntry& service,
                                 const std::vector<Json::Value>& ledger, std::size_t& installs,
                                 std::size_t& clients) {
    std::vector<std::string> problems;
    // Both sides are multisets, so a report forwarded twice must be held twice. Compared by count,
    // two expected copies against one held copy are a miss.
    std::multiset<InstallRow> expected;
    std::map<std::string, const Json::Value*> expectedClients;
    for (const Json::Value& entry : ledger) {
        // Entries marked not stored are reports the service refused, and neither database should
        // hold them.
        if (!entry["stored"].asBool()) continue;
        const Json::Value& fields = entry["fields"];
        if (entry["report"].asString() == "clientinfo") {
            // Each service hands out its own clientSeq, so the ledger keeps one per service name.
            // An empty or repeated value is a problem: for example, two clientinfo entries both
            // given "3" by sqlite.
            const std::string seq = entry["clientSeq"][service.name].asString();
            if (seq.empty() || !expectedClients.emplace(seq, &entry).second) {
                problems.push_back("clientSeq \"" + seq + "\" given out to more than one client");
            }
        } else {
            expected.emplace(fields["clientSeq"].asString(), fields["objectCLSID"].asString(),
                             fields["objectName"].asString(), fields["resultCode"].asString(),
                             entry["message"].asString());
        }
    }
    // An exception from opening or querying the database propagates to check, which records it as
    // a problem.
    auto db = quillmar::reports::openDatabase(service.database);
    std::multiset<InstallRow> held;
    for (const auto& row : db->run("SELECT client_seq, object_clsid, object_name, result_code, "
                                   "message FROM install_reports")) {
        held.emplace(text(row[0]), text(row[1]), text(row[2]), text(row[3]), text(row[4]));
    }
    for (const InstallRow& row : expected) {
        // Fewer held copies than expected copies means a report was lost or changed in one of its
        // five fields.
        if (held.count(row) < expected.count(row)) {
            problems.push_back("install report missing: " + std::get<2>(row) + " code " +
                               std::get<3>(row) + " \"" + std::get<4>(row) + "\"");
        }
    }
    // The count comparison catches extra rows, which the loop above, driven by the ledger, cannot
    // see.
    if (held.size() != expected.size()) {
        problems.push_back("holds " + std::to_string(held.size()) +
                           " install reports, the ledger lists " + std::to_string(expected.size()));
    }
    std::size_t heldClients = 0;
    for (const auto& row : db->run("SELECT client_seq, browser_info, os_info, user_serial "
                                   "FROM clients")) {
        ++heldClients;
        const auto found = expectedClients.find(text(row[0]));
        // A clients row whose clientSeq is not in the ledger gets no field check. It is still
        // counted, and the count comparison below flags it.
        if (found == expectedClients.end()) continue;
        const Json::Value& fields = (*found->second)["fields"];
        if (text(row[1]) != fields["browserInfo"].asString() ||
            text(row[2]) != fields["osInfo"].asString() ||
            text(row[3]) != fields["userSerial"].asString()) {
            problems.push_back("client " + found->first + " is not the one sent");
        }
    }
    if (heldClients != expectedClients.size()) {
        problems.push_back("holds " + std::to_string(heldClients) + " clients, the ledger lists " +
                           std::to_string(expectedClients.size()));
    }
    // These counts are set only when compare returns normally.
    installs = expected.size();
    clients = expectedClients.size();
    return problems;
}

int check(const std::string& folder) {
    const FixtureState state = readState(folder);
    int status = 0;
    // The run goes on without services so that unreadable ledger lines are still reported and the
    // keeper is still stopped.
    if (state.services.empty()) {
        std::fprintf(stderr, "no services are listed in %s/services: the fixture did not start\n",
                     folder.c_str());
        status = 1;
    }
    std::vector<Json::Value> ledger;
    {
        std::ifstream in(folder + "/ledger.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            Json::Value entry;
            std::istringstream text(line);
            // An unreadable line fails the check but is skipped, so the rest of the ledger is
            // still compared.
            if (!Json::parseFromStream(Json::CharReaderBuilder(), text, &entry, nullptr)) {
                std::fprintf(stderr, "a ledger line does not read: %s\n", line.c_str());
                status = 1;
                continue;
            }
            ledger.push_back(entry);
        }
    }
    std::size_t refused = 0;
    // Refused reports are counted once for the whole ledger and printed with each service's
    // success line.
    for (const Json::Value& entry : ledger) refused += entry["stored"].asBool() ? 0 : 1;
    for (const ServiceEntry& service : state.services) {
        std::size_t installs = 0;
        std::size_t clients = 0;
        std::vector<std::string> problems;
        try {
            problems = compare(service, ledger, installs, clients);
        } catch (const std::exception& error) {
            problems.push_back(error.what());
        }
        if (problems.empty()) {
            std::printf(
                "quillmar-reports on %s holds every report of the ledger: %zu install reports, "
                "%zu clients each with its own clientSeq (%zu reports refused, as they must be)\n",
                service.name.c_str(), installs, clients, refused);
            continue;
        }
        status = 1;
        std::fprintf(stderr, "quillmar-reports on %s:\n", service.name.c_str());
        // At most 20 problems are printed per service, so one root cause does not flood the
        // output.
        for (std::size_t i = 0; i < problems.size() && i < 20; ++i) {
            std::fprintf(stderr, "  %s\n", problems[i].c_str());
        }
    }
    if (!state.skipped.empty()) {
        std::printf("\n*** SKIPPED: quillmar-reports on PostgreSQL: %s ***\n\n",
                    state.skipped.c_str());
    }
    // The keeper is stopped last, whatever the outcome, and its services and PostgreSQL server end
    // with the check.
    stopKeeper(state.keeper);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "start") == 0) return start(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
    // Exit status 2 for a usage error keeps it apart from a failed start or check, which return 1.
    std::fprintf(stderr, "usage: %s start|check FOLDER\n", argv[0]);
    return 2;
}
