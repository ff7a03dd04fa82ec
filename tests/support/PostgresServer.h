#pragma once
// A real PostgreSQL server for tests: a fresh cluster (initdb) in a temporary folder, started
// with pg_ctl on a free loopback port and stopped (and removed) when the object goes away.
// PostgreSQL refuses to run as root, so as root the cluster belongs to Debian's "postgres"
// user. Trust authentication on 127.0.0.1 only, for the user "quillmar".
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace quillmar::testing {

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Whether the server runs; when not, why (PostgreSQL not installed, no "postgres" user,
    // initdb or pg_ctl failed).
    bool running() const { return m_running; }
    const std::string& problem() const { return m_problem; }
    // Whether the reason is only that PostgreSQL is not installed here.
    bool notInstalled() const { return m_notInstalled; }

    int port() const { return m_port; }
    // Creates a database (a fresh one per test) and gives its connection URI.
    std::string createDatabase(const std::string& name);

    // Stops the server at once, as a crash would (pg_ctl stop -m immediate), and starts it again
    // on the same port with the same data. False when pg_ctl fails.
    bool stop();
    bool start();

private:
    bool runAsOwner(const std::vector<std::string>& argv, std::string& output);
    bool startOn(int port, std::string& output);

    std::unique_ptr<TempDir> m_folder;
    std::string m_bin;
    int m_port = 0;
    bool m_running = false;
    bool m_notInstalled = false;
    std::string m_problem;
};

}  // namespace quillmar::testing
