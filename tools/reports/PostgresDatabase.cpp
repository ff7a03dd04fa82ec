/*
 * Implements SqlDatabase on one libpq connection. Each statement's SQL is prepared once per
 * connection and run by its cached name: run() runs one statement and waits, runAll() sends
 * statements in pipeline mode and reads the answers in order, and runScript() sends raw SQL. Every
 * entry point first calls reconnectIfLost(). Failures throw DatabaseError: fail() keeps the
 * connection, while abandon() drops it together with the cached names.
 */
#include "tools/reports/PostgresDatabase.h"

#include <algorithm>

#include <libpq-fe.h>

namespace quillmar::reports {
namespace {

// Deleter for Result, so each PGresult is freed on every path out of its scope, including a throw
// from fail() or abandon().
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Statements sent before the first answer is read. Each answer is small, so the server never
// blocks on a full socket while this side is still sending.
constexpr std::size_t kPipelineDepth = 200;

// COMMAND_OK covers statements that return no rows and TUPLES_OK covers queries that do; every
// other status, errors included, counts as failure.
bool succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

void PostgresDatabase::Finisher::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

PostgresDatabase::PostgresDatabase(const std::string& uri) : m_uri(uri) {
    connect();
}

PostgresDatabase::~PostgresDatabase() = default;

void PostgresDatabase::connect() {
    // Names in m_statements were prepared on the old connection and mean nothing on a new one, so
    // the cache is emptied before connecting.
    m_statements.clear();
    m_connection.reset(PQconnectdb(m_uri.c_str()));
    // A null connection is reported by fail() as out of memory; otherwise libpq's own message
    // explains the failure.
    if (!m_connection || PQstatus(m_connection.get()) != CONNECTION_OK) {
        fail("cannot connect");
    }
    // Notices (for example "relation already exists, skipping") are not the operator's concern.
    PQsetNoticeProcessor(
        m_connection.get(), [](void*, const char*) {}, nullptr);
}

void PostgresDatabase::reconnectIfLost() {
    // Only between transactions: inside one, a lost connection has lost the transaction, and
    // the failure must reach the caller.
    if (PQstatus(m_connection.get()) == CONNECTION_BAD &&
        PQtransactionStatus(m_connection.get()) != PQTRANS_INTRANS) {
        connect();
    }
}

void PostgresDatabase::fail(const std::string& what) const {
    std::string detail = m_connection ? PQerrorMessage(m_connection.get()) : "out of memory";
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    throw DatabaseError("PostgreSQL: " + what + ": " + detail);
}

const std::string& PostgresDatabase::prepared(const std::string& sql) {
    const auto found = m_statements.find(sql);
    if (found != m_statements.end()) return found->second;
    // Names follow the cache size: the first SQL text is prepared as q0 and the next as q1. The
    // map is emptied only together with the connection, so names never collide on one connection.
    const std::string name = "q" + std::to_string(m_statements.size());
    Result result(PQprepare(m_connection.get(), name.c_str(), sql.c_str(), 0, nullptr));
    if (!result || !succeeded(result.get())) fail("cannot prepare \"" + sql + "\"");
    return m_statements.emplace(sql, name).first->second;
}

void PostgresDatabase::abandon(const std::string& what) {
    // The message is read before the reset, because it lives in the connection that is being
    // dropped.
    std::string detail = PQerrorMessage(m_connection.get());
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    // Dropping the connection ends the open transaction without a commit, and the cache goes with
    // it; the next statement connects again through reconnectIfLost().
    m_connection.reset();
    m_statements.clear();
    throw DatabaseError("PostgreSQL: " + what + ": " + detail);
}

namespace {

// Copies a result into rows of owned strings, so nothing refers to the PGresult after it is
// cleared. A NULL column becomes a default-constructed element. The length from PQgetlength keeps
// values with embedded zero bytes whole.
std::vector<SqlRow> rowsOf(const PGresult* result) {
    std::vector<SqlRow> rows;
    const int rowCount = PQntuples(result);
    const int columns = PQnfields(result);
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c)) {
                row.emplace_back();
            } else {
                row.emplace_back(std::string(PQgetvalue(result, r, c),
                                             static_cast<std::size_t>(PQgetlength(result, r, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The parameters as libpq takes them: text, NULL as a null pointer.
struct TextParams {
    // texts is sized once and never resized, so the c_str() pointers in values stay valid while
    // the object lives. A value that is neither a number nor a string keeps a null pointer, which
    // libpq sends as SQL NULL.
    explicit TextParams(const std::vector<SqlValue>& params)
        : texts(params.size()), values(params.size(), nullptr), lengths(params.size(), 0) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* number = std::get_if<long long>(&params[i])) {
                texts[i] = std::to_string(*number);
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                texts[i] = *text;
            } else {
                continue;
            }
            values[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<std::string> texts;
    std::vector<const char*> values;
    std::vector<int> lengths;
};

}  // namespace

std::vector<std::vector<SqlRow>> PostgresDatabase::runAll(
    const std::vector<SqlStatement>& statements) {
    reconnectIfLost();
    std::vector<std::vector<SqlRow>> results;
    results.reserve(statements.size());
    // Statements go in chunks of kPipelineDepth. With 450 statements the chunks are 0–199, 200–399
    // and 400–449, and results are appended in statement order.
    for (std::size_t start = 0; start < statements.size(); start += kPipelineDepth) {
        const std::size_t end = std::min(statements.size(), start + kPipelineDepth);
        // Preparing waits for its answer, so it happens before the pipeline opens.
        std::vector<std::string> names;
        for (std::size_t i = start; i < end; ++i) names.push_back(prepared(statements[i].sql));
        PGconn* connection = m_connection.get();
        // From here on, a failure leaves the pipeline half-read, so abandon() drops the connection
        // instead of keeping it.
        if (PQenterPipelineMode(connection) != 1) abandon("cannot enter pipeline mode");
        for (std::size_t i = start; i < end; ++i) {
            const TextParams params(statements[i].params);
            if (PQsendQueryPrepared(connection, names[i - start].c_str(), params.count(),
                                    params.values.data(), params.lengths.data(), nullptr, 0) != 1) {
                abandon("cannot send \"" + statements[i].sql + "\"");
            }
        }
        if (PQpipelineSync(connection) != 1) abandon("cannot end the pipeline");
        // Results come back in send order, one per statement, each followed by a null. The
        // PGRES_PIPELINE_SYNC result from PQpipelineSync comes after all of them.
        for (std::size_t i = start; i < end; ++i) {
            Result result(PQgetResult(connection));
            if (!result || !succeeded(result.get())) {
                const std::string why = result ? PQresultErrorMessage(result.get()) : "";
                abandon("cannot run \"" + statements[i].sql + "\"" +
                        (why.empty() ? "" : " (" + why.substr(0, why.find('\n')) + ")"));
            }
            results.push_back(rowsOf(result.get()));
            // Each statement's results end with a null.
            Result end(PQgetResult(connection));
            if (end) abandon("more results than statements");
        }
        Result sync(PQgetResult(connection));
        if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC ||
            PQexitPipelineMode(connection) != 1) {
            abandon("the pipeline did not end");
        }
    }
    return results;
}

std::vector<SqlRow> PostgresDatabase::run(const std::string& sql,
                                          const std::vector<SqlValue>& params) {
    reconnectIfLost();
    const std::string& name = prepared(sql);
    const TextParams text(params);
    Result result(PQexecPrepared(m_connection.get(), name.c_str(), text.count(), text.values.data(),
                                 text.lengths.data(), nullptr, 0));
    // Unlike runAll, a failure here goes through fail(), so the connection is kept.
    if (!result || !succeeded(result.get())) fail("cannot run \"" + sql + "\"");
    return rowsOf(result.get());
}

void PostgresDatabase::runScript(const std::string& sql) {
    reconnectIfLost();
    // PQexec without parameters accepts several semicolon-separated statements. The SQL is not
    // prepared, so it adds nothing to m_statements.
    Result result(PQexec(m_connection.get(), sql.c_str()));
    if (!result || !succeeded(result.get())) fail("cannot run \"" + sql + "\"");
}

}  // namespace quillmar::reports
