#include "tools/reports/SqliteDatabase.h"

#include <sqlite3.h>

namespace quillmar::reports {
namespace {

// How long a statement waits for another process's write before failing.
constexpr int kBusyTimeoutMs = 10000;

// Resets a statement when a run ends, however it ends, so that it holds no read lock.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset() {
        sqlite3_reset(statement);
        // Clearing the bindings drops the pointers to caller strings bound without copying, and
        // leaves any placeholder not bound on the next run NULL.
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

void SqliteDatabase::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

void SqliteDatabase::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqliteDatabase::SqliteDatabase(const std::string& file) {
    sqlite3* db = nullptr;
    // NOMUTEX puts the connection in multi-thread mode, so it must be used by one thread at a
    // time.
    const int opened =
        sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the check: SQLite usually hands back a handle even when opening fails, which
    // must still be closed and whose message fail reads; a null handle reports out of memory.
    m_db.reset(db);
    if (opened != SQLITE_OK) fail("cannot open " + file);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // foreign_keys is a per-connection setting, off unless set, so each connection turns it on
    // here.
    runScript(
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "PRAGMA foreign_keys=ON;");
}

SqliteDatabase::~SqliteDatabase() {
    // Statements first: a connection with live statements does not close.
    m_statements.clear();
}

void SqliteDatabase::fail(const std::string& what) const {
    throw DatabaseError("SQLite: " + what + ": " +
                        (m_db ? sqlite3_errmsg(m_db.get()) : "out of memory"));
}

sqlite3_stmt* SqliteDatabase::prepared(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) return found->second.get();
    sqlite3_stmt* statement = nullptr;
    // The cache key is the exact SQL text, so two spellings of one query make two entries; on
    // failure nothing was prepared and nothing is cached.
    if (sqlite3_prepare_v3(m_db.get(), sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        fail("cannot prepare \"" + sql + "\"");
    }
    return m_statements.emplace(sql, std::unique_ptr<sqlite3_stmt, Finalizer>(statement))
        .first->second.get();
}

std::vector<SqlRow> SqliteDatabase::run(const std::string& sql,
                                        const std::vector<SqlValue>& params) {
    sqlite3_stmt* statement = prepared(sql);
    StatementReset reset{statement};
    for (std::size_t i = 0; i < params.size(); ++i) {
        // "$N" is a named parameter to SQLite: look its slot up by name, so that the text
        // reads the same for both databases whatever order the placeholders appear in.
        const std::string name = "$" + std::to_string(i + 1);
        const int slot = sqlite3_bind_parameter_index(statement, name.c_str());
        // Slot 0 means the SQL has no such name, so passing more values than there are
        // placeholders fails here.
        if (slot == 0) fail("no parameter " + name + " in \"" + sql + "\"");
        int bound = SQLITE_OK;
        if (const auto* number = std::get_if<long long>(&params[i])) {
            bound = sqlite3_bind_int64(statement, slot, *number);
        } else if (const auto* text = std::get_if<std::string>(&params[i])) {
            // SQLITE_STATIC binds without copying, which holds because params outlive the run and
            // StatementReset clears the bindings before run returns.
            bound = sqlite3_bind_text64(statement, slot, text->data(), text->size(), SQLITE_STATIC,
                                        SQLITE_UTF8);
        } else {
            bound = sqlite3_bind_null(statement, slot);
        }
        if (bound != SQLITE_OK) fail("cannot bind " + name);
    }
    std::vector<SqlRow> rows;
    for (;;) {
        const int stepped = sqlite3_step(statement);
        if (stepped == SQLITE_DONE) break;
        // A busy database after the timeout, a constraint failure or any other code throws, and
        // the statement is still reset on the way out.
        if (stepped != SQLITE_ROW) fail("cannot run \"" + sql + "\"");
        const int columns = sqlite3_column_count(statement);
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // NULL is tested first, as sqlite3_column_text gives a null pointer for it; integer
            // columns come back converted to text.
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                row.emplace_back();
                continue;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            row.emplace_back(
                std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void SqliteDatabase::runScript(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("SQLite: " + message);
    }
}

}  // namespace quillmar::reports
