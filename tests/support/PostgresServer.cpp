/*
 * Runs a throwaway PostgreSQL cluster for tests. The constructor finds the newest installed server
 * programs, makes a temporary folder, runs initdb, then runs pg_ctl start on a free loopback port,
 * and records in m_problem the step that failed. Every initdb and pg_ctl command goes through
 * runAsOwner, which runs it as the postgres user when the test runs as root. stop and start reuse
 * the same data folder and port, and the destructor stops the server before m_folder removes the
 * folder.
 */
#include "tests/support/PostgresServer.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <libpq-fe.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPort.h"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

// The newest installed server's programs ("/usr/lib/postgresql/15/bin"), or "".
std::string serverPrograms() {
    std::vector<fs::path> found;
    std::error_code error;
    // When /usr/lib/postgresql is absent, the error code is set and the loop sees no entries, so
    // the result is "".
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        if (fs::exists(entry.path() / "bin" / "initdb") &&
            fs::exists(entry.path() / "bin" / "pg_ctl"))
            found.push_back(entry.path() / "bin");
    }
    if (found.empty()) return "";
    // Paths sort as strings and the last is taken, e.g. ".../15/bin" after ".../14/bin".
    std::sort(found.begin(), found.end());
    return found.back().string();
}

}  // namespace

PostgresServer::PostgresServer() {
    m_bin = serverPrograms();
    if (m_bin.empty()) {
        m_notInstalled = true;
        m_problem =
            "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); "
            "scripts/setup.sh installs it";
        return;
    }
    m_folder = std::make_unique<TempDir>();
    // As root, the folder is handed to the postgres user, because the server runs as that user and
    // must write its data there.
    if (geteuid() == 0) {
        const passwd* owner = getpwnam("postgres");
        if (!owner) {
            m_problem = "running as root and there is no \"postgres\" user to run PostgreSQL as";
            return;
        }
        m_folder->giveTo(owner->pw_uid, owner->pw_gid);
    }
    const std::string data = m_folder->file("data");
    std::string output;
    if (!runAsOwner({m_bin + "/initdb", "--pgdata=" + data, "--username=quillmar", "--auth=trust",
                     "--encoding=UTF8", "--locale=C", "--no-sync"},
                    output)) {
        m_problem = "initdb failed: " + output;
        return;
    }
    // A few tries: another test may take the free port between the look and the start.
    for (int attempt = 0; attempt < 3 && !m_running; ++attempt) {
        m_running = startOn(freeLoopbackPort(), output);
    }
    if (!m_running)
        m_problem = "pg_ctl start failed: " + output + readFile(m_folder->file("server.log"));
}

PostgresServer::~PostgresServer() {
    stop();
}

// Stores the port first, so start() after stop() and createDatabase use it even when this attempt
// fails. Socket files go in the temporary folder, and the listen address keeps the server on
// loopback.
bool PostgresServer::startOn(int port, std::string& output) {
    m_port = port;
    const std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port) +
                                " -c unix_socket_directories=" + m_folder->path() +
                                " -c max_connections=50";
    return runAsOwner(
        {m_bin + "/pg_ctl", "--pgdata=" + m_folder->file("data"), "--wait", "--timeout=60",
         "--log=" + m_folder->file("server.log"), "--options=" + options, "start"},
        output);
}

bool PostgresServer::stop() {
    if (!m_running) return true;
    std::string output;
    // Immediate mode stops without a clean shutdown; when pg_ctl fails, m_running stays true and
    // the false return reports it.
    m_running = !runAsOwner({m_bin + "/pg_ctl", "--pgdata=" + m_folder->file("data"),
                             "--mode=immediate", "--wait", "stop"},
                            output);
    return !m_running;
}

bool PostgresServer::start() {
    // Returns the current state without acting when the server already runs, or when the
    // constructor made no folder because PostgreSQL is not installed.
    if (m_running || !m_folder) return m_running;
    std::string output;
    m_running = startOn(m_port, output);
    if (!m_running) m_problem = "pg_ctl start failed: " + output;
    return m_running;
}

bool PostgresServer::runAsOwner(const std::vector<std::string>& argv, std::string& output) {
    std::vector<std::string> command = argv;
    if (geteuid() == 0)
        command.insert(command.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
    const ProcessResult result = runProcess(command, {}, {}, std::chrono::seconds(120));
    // Both streams are joined so a failure message keeps whatever the command printed.
    output = result.out + result.err;
    return result.exitCode == 0;
}

std::string PostgresServer::createDatabase(const std::string& name) {
    // Connects to the built-in postgres database as quillmar, which trust authentication admits
    // without a password; the returned URI names the new database on the same host and port.
    const std::string base = "postgresql://quillmar@127.0.0.1:" + std::to_string(m_port);
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(
        PQconnectdb((base + "/postgres").c_str()), PQfinish);
    const std::string sql = "CREATE DATABASE \"" + name + "\"";
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()),
                                                         PQclear);
    return base + "/" + name;
}

}  // namespace quillmar::testing
