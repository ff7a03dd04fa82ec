#pragma once
// The one database layer of quillmar-reports: a connection that runs parameterised SQL with
// "$1", "$2", ... placeholders, in SQLite (a file) or in PostgreSQL (a server). Every statement
// is prepared once per connection and kept, so the hot insert path parses no SQL. Values travel
// as text or integers; results come back as text (NULL as nothing).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quillmar::reports {

// A failed statement, connection or transaction. Callers that answer a request catch it and
// answer with a server error; nothing half-written is ever committed.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SqlDialect { Sqlite, Postgres };

using SqlValue = std::variant<std::nullptr_t, long long, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

struct SqlStatement {
    std::string sql;
    std::vector<SqlValue> params;
};

class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;

    virtual SqlDialect dialect() const = 0;

    // Runs one statement with `params` bound to $1, $2, ... and gives back its rows (none for a
    // statement that returns none). Throws DatabaseError.
    virtual std::vector<SqlRow> run(const std::string& sql,
                                    const std::vector<SqlValue>& params = {}) = 0;

    // Runs the statements in order and gives back each one's rows. A server database sends
    // them all before it waits for the first answer: one round trip, not one per statement.
    // Throws DatabaseError; then none of them counts (the caller rolls back).
    virtual std::vector<std::vector<SqlRow>> runAll(const std::vector<SqlStatement>& statements);

    // Runs SQL text without parameters, several statements allowed (schema set-up).
    virtual void runScript(const std::string& sql) = 0;

    void begin() { runScript("BEGIN"); }
    void commit() { runScript("COMMIT"); }
    // Never throws: a rollback after a failure must not hide the failure.
    void rollback() noexcept;
};

// Opens the database `target` names: "postgresql://..." or "postgres://..." (a libpq
// connection URI) for PostgreSQL, anything else a SQLite file, created when missing. Throws
// DatabaseError.
std::unique_ptr<SqlDatabase> openDatabase(const std::string& target);

bool isPostgresTarget(const std::string& target);

}  // namespace quillmar::reports
