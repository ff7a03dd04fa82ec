#pragma once
// What the dashboard shows, read from the store on a connection of its own (SQLite's
// write-ahead log lets it read while reports are being written). Each chart is one named table,
// so the page, the JSON API and the CSV export show the same numbers.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/reports/ReportTable.h"
#include "tools/reports/SqlDatabase.h"

namespace quillmar::reports {

class DashboardData {
public:
    // `openDatabase` is called at the first read and again after a failure.
    explicit DashboardData(std::function<std::unique_ptr<SqlDatabase>()> openDatabase);

    // The names of the tables, in the order the page shows them.
    static const std::vector<std::string>& tableNames();

    // The table `name` (nothing for an unknown name). Time series are cut into buckets of
    // `bucketSeconds`. Throws DatabaseError.
    std::optional<ReportTable> table(const std::string& name, long long bucketSeconds = 3600);

private:
    std::function<std::unique_ptr<SqlDatabase>()> m_openDatabase;
    std::mutex m_mutex;
    std::unique_ptr<SqlDatabase> m_database;
};

}  // namespace quillmar::reports
