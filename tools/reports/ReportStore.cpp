/*
 * Creates the two report tables and writes batches of parsed reports into them. The table script
 * differs between SQLite and PostgreSQL, while the indexes and the inserts with numbered
 * placeholders are shared. write turns each report into one insert, where client-information
 * inserts return their new client_seq, and runs the whole batch in a single transaction that is
 * committed or rolled back as a unit. Two derived columns are filled on the way: os_version from
 * the platform numbers and message_summary from the message's first line.
 */
#include "tools/reports/ReportStore.h"

namespace quillmar::reports {
namespace {

// A client's sequence number is its row's key: SQLite's AUTOINCREMENT and PostgreSQL's
// identity never hand a number out twice, across restarts and (PostgreSQL) across processes.
const char* const kSqliteSchema = R"(
CREATE TABLE IF NOT EXISTS clients (
    client_seq INTEGER PRIMARY KEY AUTOINCREMENT,
    received_at INTEGER NOT NULL,
    peer_address TEXT NOT NULL,
    browser_info TEXT NOT NULL,
    browser_name TEXT NOT NULL,
    browser_version TEXT NOT NULL,
    os_info TEXT NOT NULL,
    system_type TEXT NOT NULL,
    user_addr TEXT NOT NULL,
    user_serial TEXT NOT NULL,
    platform_major TEXT NOT NULL,
    platform_minor TEXT NOT NULL,
    os_version TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS install_reports (
    report_id INTEGER PRIMARY KEY AUTOINCREMENT,
    received_at INTEGER NOT NULL,
    peer_address TEXT NOT NULL,
    client_seq INTEGER,
    object_clsid TEXT NOT NULL,
    object_name TEXT NOT NULL,
    result_code INTEGER NOT NULL,
    message TEXT NOT NULL,
    message_summary TEXT NOT NULL);
)";

// A transaction-level advisory lock is held until the schema transaction ends, so processes that
// create the schema at once against one database take turns instead of racing on CREATE TABLE.
const char* const kPostgresSchema = R"(
SELECT pg_advisory_xact_lock(7423110);
CREATE TABLE IF NOT EXISTS clients (
    client_seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    received_at BIGINT NOT NULL,
    peer_address TEXT NOT NULL,
    browser_info TEXT NOT NULL,
    browser_name TEXT NOT NULL,
    browser_version TEXT NOT NULL,
    os_info TEXT NOT NULL,
    system_type TEXT NOT NULL,
    user_addr TEXT NOT NULL,
    user_serial TEXT NOT NULL,
    platform_major TEXT NOT NULL,
    platform_minor TEXT NOT NULL,
    os_version TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS install_reports (
    report_id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    received_at BIGINT NOT NULL,
    peer_address TEXT NOT NULL,
    client_seq BIGINT,
    object_clsid TEXT NOT NULL,
    object_name TEXT NOT NULL,
    result_code INTEGER NOT NULL,
    message TEXT NOT NULL,
    message_summary TEXT NOT NULL);
)";

// The dashboard's groupings read these without a scan of every row's text.
const char* const kIndexes = R"(
CREATE INDEX IF NOT EXISTS install_reports_by_object
    ON install_reports (object_name, object_clsid, result_code);
CREATE INDEX IF NOT EXISTS install_reports_by_time ON install_reports (received_at);
CREATE INDEX IF NOT EXISTS install_reports_by_client ON install_reports (client_seq);
CREATE INDEX IF NOT EXISTS clients_by_time ON clients (received_at);
)";

// RETURNING gives the new client_seq as the statement's only row, and write reads that back as the
// client's number.
const char* const kInsertClient =
    "INSERT INTO clients (received_at, peer_address, browser_info, browser_name, "
    "browser_version, os_info, system_type, user_addr, user_serial, platform_major, "
    "platform_minor, os_version) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
    "RETURNING client_seq";

// There is no RETURNING here, so this statement yields no rows for write to read.
const char* const kInsertInstallReport =
    "INSERT INTO install_reports (received_at, peer_address, client_seq, object_clsid, "
    "object_name, result_code, message, message_summary) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";

// The byte length that message_summary is cut to.
constexpr std::size_t kSummaryBytes = 200;

}  // namespace

// Tables and indexes are made in one transaction; on a DatabaseError it is rolled back and the
// error rethrown, so a half-made schema is never committed. Each statement uses IF NOT EXISTS, so
// a run against an existing schema changes nothing.
void createSchema(SqlDatabase& database) {
    database.begin();
    try {
        database.runScript(database.dialect() == SqlDialect::Sqlite ? kSqliteSchema
                                                                    : kPostgresSchema);
        database.runScript(kIndexes);
        database.commit();
    } catch (const DatabaseError&) {
        database.rollback();
        throw;
    }
}

// A major that is not a number, or is below 1000, is joined as sent: ("9", "5") gives "9.5" and
// ("abc", "1") gives "abc.1", while ("1012", "6") gives "12.6".
std::string osVersion(const std::string& platformMajor, const std::string& platformMinor) {
    // The plug-in sends the major version plus 1000 (10.9 as 1010 and 9).
    long long major = 0;
    try {
        major = std::stoll(platformMajor);
    } catch (const std::exception&) {
        return platformMajor + "." + platformMinor;
    }
    if (major < 1000) return platformMajor + "." + platformMinor;
    return std::to_string(major - 1000) + "." + platformMinor;
}

// Keeps the text before the first '\n' and drops one trailing '\r': "Error 5\r\nlog" gives "Error
// 5". A longer line is cut at byte 200, moving left past continuation bytes (10xxxxxx) so that the
// kept prefix ends just before a lead byte.
std::string messageSummary(const std::string& message) {
    std::string line = message.substr(0, message.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= kSummaryBytes) return line;
    // Cut on a character boundary: never inside a UTF-8 sequence.
    std::size_t cut = kSummaryBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return line.substr(0, cut);
}

// The schema is created once per store; a DatabaseError here means no store is built.
ReportStore::ReportStore(std::unique_ptr<SqlDatabase> database) : m_database(std::move(database)) {
    createSchema(*m_database);
}

// The statements, with their summaries and versions, are all built before the transaction opens,
// so that work is never done inside it.
std::vector<long long> ReportStore::write(const std::vector<Report>& reports) {
    std::vector<SqlStatement> statements;
    statements.reserve(reports.size());
    for (const Report& report : reports) {
        if (const auto* client = std::get_if<ClientInfoReport>(&report.content)) {
            statements.push_back(
                {kInsertClient,
                 {report.receivedAtMs, report.peerAddress, client->browserInfo, client->browserName,
                  client->browserVersion, client->osInfo, client->systemType, client->userAddr,
                  client->userSerial, client->platformMajor, client->platformMinor,
                  osVersion(client->platformMajor, client->platformMinor)}});
        } else {
            const auto& install = std::get<InstallReport>(report.content);
            statements.push_back(
                {kInsertInstallReport,
                 {report.receivedAtMs, report.peerAddress,
                  install.clientSeq ? SqlValue(*install.clientSeq) : SqlValue(nullptr),
                  install.objectClsid, install.objectName,
                  static_cast<long long>(install.resultCode), install.message,
                  messageSummary(install.message)}});
        }
    }
    // Install reports keep 0 in their slot; only the slots of client-information reports are
    // overwritten below.
    std::vector<long long> clientSeqs(reports.size(), 0);
    SqlDatabase& db = *m_database;
    db.begin();
    try {
        // results is read by report index, which assumes one entry of returned rows per statement,
        // in batch order.
        const auto results = db.runAll(statements);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            if (!std::holds_alternative<ClientInfoReport>(reports[i].content)) continue;
            const auto& rows = results[i];
            // A client insert must return exactly one row with a non-null first value. Otherwise
            // the whole batch counts as failed and is rolled back, install reports included.
            if (rows.size() != 1 || rows[0].empty() || !rows[0][0]) {
                throw DatabaseError("no client sequence number came back");
            }
            clientSeqs[i] = std::stoll(*rows[0][0]);
        }
        db.commit();
    } catch (const DatabaseError&) {
        db.rollback();
        throw;
    }
    return clientSeqs;
}

}  // namespace quillmar::reports
