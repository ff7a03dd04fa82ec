/*
 * Turns the in-memory counters into a two-column table: one row per Rejection value in enum order,
 * then a row for store failures and a row for unauthorized requests.
 */
#include "tools/reports/RejectionCounters.h"

#include <string>

namespace quillmar::reports {

ReportTable RejectionCounters::table() const {
    ReportTable table;
    table.columns = {"reason", "requests"};
    table.numeric = {false, true};
    for (int i = 0; i < kRejectionCount; ++i) {
        // Each counter is loaded on its own, so the rows are not one snapshot taken across all
        // counters.
        table.rows.push_back({rejectionName(static_cast<Rejection>(i)),
                              std::to_string(m_counts[static_cast<std::size_t>(i)].load())});
    }
    table.rows.push_back({"not_stored", std::to_string(m_storeFailures.load())});
    table.rows.push_back({"unauthorized", std::to_string(m_unauthorized.load())});
    return table;
}

}  // namespace quillmar::reports
