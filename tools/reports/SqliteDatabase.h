#pragma once
// SQLite behind SqlDatabase: one file in write-ahead-log mode, so that readers (the dashboard)
// never wait for the writer, with full synchronous commits: a report acknowledged after COMMIT
// is on disk. Several processes may open the same file; a busy database is waited for.
#include <map>
#include <memory>
#include <string>

#include "tools/reports/SqlDatabase.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillmar::reports {

class SqliteDatabase : public SqlDatabase {
public:
    explicit SqliteDatabase(const std::string& file);
    ~SqliteDatabase() override;

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }
    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override;
    void runScript(const std::string& sql) override;

private:
    sqlite3_stmt* prepared(const std::string& sql);
    [[noreturn]] void fail(const std::string& what) const;

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3, Closer> m_db;
    std::map<std::string, std::unique_ptr<sqlite3_stmt, Finalizer>> m_statements;
};

}  // namespace quillmar::reports
