/*
 * Gives SqlDatabase its shared behaviour: a rollback that swallows database errors, a default
 * runAll that runs each statement through run in turn, and the choice of back end from the
 * target's prefix.
 */
#include "tools/reports/SqlDatabase.h"

#include "tools/reports/PostgresDatabase.h"
#include "tools/reports/SqliteDatabase.h"

namespace quillmar::reports {

void SqlDatabase::rollback() noexcept {
    try {
        runScript("ROLLBACK");
    } catch (const DatabaseError&) {
        // The transaction is gone with the connection; nothing of it was committed.
    }
}

std::vector<std::vector<SqlRow>> SqlDatabase::runAll(const std::vector<SqlStatement>& statements) {
    std::vector<std::vector<SqlRow>> results;
    results.reserve(statements.size());
    for (const SqlStatement& statement : statements) {
        // Stops at the first statement that throws, and the rows already gathered are dropped with
        // results.
        results.push_back(run(statement.sql, statement.params));
    }
    return results;
}

bool isPostgresTarget(const std::string& target) {
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SqlDatabase> openDatabase(const std::string& target) {
    if (isPostgresTarget(target)) return std::make_unique<PostgresDatabase>(target);
    return std::make_unique<SqliteDatabase>(target);
}

}  // namespace quillmar::reports
