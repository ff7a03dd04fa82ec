#pragma once
// PostgreSQL behind SqlDatabase, through libpq: one connection, statements prepared once on it
// and run with text parameters. A lost connection is opened again at the next statement.
#include <map>
#include <memory>
#include <string>

#include "tools/reports/SqlDatabase.h"

struct pg_conn;

namespace quillmar::reports {

class PostgresDatabase : public SqlDatabase {
public:
    // `uri` is a libpq connection URI ("postgresql://user@host:port/db").
    explicit PostgresDatabase(const std::string& uri);
    ~PostgresDatabase() override;

    SqlDialect dialect() const override { return SqlDialect::Postgres; }
    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override;
    std::vector<std::vector<SqlRow>> runAll(const std::vector<SqlStatement>& statements) override;
    void runScript(const std::string& sql) override;

private:
    void connect();
    void reconnectIfLost();
    const std::string& prepared(const std::string& sql);
    [[noreturn]] void fail(const std::string& what) const;
    // Fails after a broken pipeline: the connection goes, and with it the transaction, so
    // nothing of it can be committed; the next statement connects again.
    [[noreturn]] void abandon(const std::string& what);

    struct Finisher {
        void operator()(pg_conn* connection) const;
    };
    std::string m_uri;
    std::unique_ptr<pg_conn, Finisher> m_connection;
    // SQL text -> the name it was prepared under on this connection.
    std::map<std::string, std::string> m_statements;
};

}  // namespace quillmar::reports
