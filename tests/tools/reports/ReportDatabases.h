#pragma once
// The two databases quillmar-reports stores in, for tests that run against each: a SQLite file
// in a fresh folder, and a database of its own on a PostgreSQL server the test binary starts
// once. Where PostgreSQL is not installed its cases are skipped, loudly.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/PostgresServer.h"
#include "tests/support/TempDir.h"

namespace quillmar::testing {

inline PostgresServer& sharedPostgres() {
    static PostgresServer server;
    return server;
}

// A fresh database of `kind` ("sqlite" or "postgresql") for one test.
class ReportDatabase {
public:
    explicit ReportDatabase(const std::string& kind) : m_kind(kind) {}

    // The --database target, or "" when this kind cannot run here (with `why` set).
    std::string target(std::string& why) {
        if (m_kind == "sqlite") return m_folder.file("reports.sqlite");
        PostgresServer& server = sharedPostgres();
        if (!server.running()) {
            why = server.problem();
            return "";
        }
        static int databases = 0;
        return server.createDatabase("reports_" + std::to_string(++databases));
    }

    const std::string& kind() const { return m_kind; }

private:
    std::string m_kind;
    TempDir m_folder;
};

}  // namespace quillmar::testing

// Gives the database target of `kind`, or skips (PostgreSQL not installed) or fails (installed
// but not running) the test.
#define QUILLMAR_DATABASE_TARGET(database, variable)                            \
    std::string variable;                                                       \
    {                                                                           \
        std::string why;                                                        \
        variable = (database).target(why);                                      \
        if (variable.empty()) {                                                 \
            if (::quillmar::testing::sharedPostgres().notInstalled()) {         \
                std::fprintf(stderr, "\n*** SKIPPED: %s ***\n\n", why.c_str()); \
                GTEST_SKIP() << why;                                            \
            }                                                                   \
            FAIL() << why;                                                      \
        }                                                                       \
    }
