#pragma once
// The reports' tables and the one way reports are written: a batch in one transaction, so that
// a report is acknowledged only once its transaction is committed, and many concurrent reports
// share one commit.
#include <memory>
#include <vector>

#include "tools/reports/Report.h"
#include "tools/reports/SqlDatabase.h"

namespace quillmar::reports {

// Creates the tables and indexes when they are missing. Several processes may do this at once
// against one PostgreSQL database. Throws DatabaseError.
void createSchema(SqlDatabase& database);

// The system's version from the client-information report's platform numbers ("10.9").
std::string osVersion(const std::string& platformMajor, const std::string& platformMinor);

// The first line of a message, shortened: what failures are grouped by.
std::string messageSummary(const std::string& message);

class ReportStore {
public:
    // Creates the schema on `database`. Throws DatabaseError.
    explicit ReportStore(std::unique_ptr<SqlDatabase> database);

    // Writes `reports` in one transaction and commits it. Gives back, for each report, the
    // client sequence number it was given (client-information reports) or 0. Throws
    // DatabaseError after rolling back: then nothing of the batch is stored.
    std::vector<long long> write(const std::vector<Report>& reports);

private:
    std::unique_ptr<SqlDatabase> m_database;
};

}  // namespace quillmar::reports
