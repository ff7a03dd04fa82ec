#pragma once
// How many requests this process refused, by reason, and how many reports it could not store.
// Kept in memory: they describe this process's traffic, not the data.
#include <array>
#include <atomic>

#include "tools/reports/ReportParser.h"
#include "tools/reports/ReportTable.h"

namespace quillmar::reports {

class RejectionCounters {
public:
    void count(Rejection rejection) { ++m_counts[static_cast<std::size_t>(rejection)]; }
    void countStoreFailure() { ++m_storeFailures; }
    void countUnauthorized() { ++m_unauthorized; }

    unsigned long long of(Rejection rejection) const {
        return m_counts[static_cast<std::size_t>(rejection)];
    }

    // One row per reason: "reason", "requests".
    ReportTable table() const;

private:
    std::array<std::atomic<unsigned long long>, kRejectionCount> m_counts{};
    std::atomic<unsigned long long> m_storeFailures{0};
    std::atomic<unsigned long long> m_unauthorized{0};
};

}  // namespace quillmar::reports
