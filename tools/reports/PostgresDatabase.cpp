#include "tools/reports/PostgresDatabase.h"

#include <libpq-fe.h>

namespace quillmar::reports {
namespace {

struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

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
    m_statements.clear();
    m_connection.reset(PQconnectdb(m_uri.c_str()));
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
    const std::string name = "q" + std::to_string(m_statements.size());
    Result result(PQprepare(m_connection.get(), name.c_str(), sql.c_str(), 0, nullptr));
    if (!result || !succeeded(result.get())) fail("cannot prepare \"" + sql + "\"");
    return m_statements.emplace(sql, name).first->second;
}

std::vector<SqlRow> PostgresDatabase::run(const std::string& sql,
                                          const std::vector<SqlValue>& params) {
    reconnectIfLost();
    const std::string& name = prepared(sql);
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0);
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
    Result result(PQexecPrepared(m_connection.get(), name.c_str(), static_cast<int>(params.size()),
                                 values.data(), lengths.data(), nullptr, 0));
    if (!result || !succeeded(result.get())) fail("cannot run \"" + sql + "\"");
    std::vector<SqlRow> rows;
    const int rowCount = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.get(), r, c)) {
                row.emplace_back();
            } else {
                row.emplace_back(
                    std::string(PQgetvalue(result.get(), r, c),
                                static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void PostgresDatabase::runScript(const std::string& sql) {
    reconnectIfLost();
    Result result(PQexec(m_connection.get(), sql.c_str()));
    if (!result || !succeeded(result.get())) fail("cannot run \"" + sql + "\"");
}

}  // namespace quillmar::reports
