#pragma once
// A console reporter that also keeps, per benchmark, the seconds one iteration took: the
// median of the repetitions when the run has several (--benchmark_repetitions), otherwise the
// single run's figure. Ratios are then taken between figures of the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace quillmar_bench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Without colours: the output is kept in log files and searched for the table's rows.
    MedianReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // CPU seconds per iteration (steadier than wall time on a shared machine); 0 if unknown.
    double cpuSeconds(const std::string& name) const;
    // Wall (or manually measured) seconds per iteration; 0 if unknown.
    double realSeconds(const std::string& name) const;
    // A user counter of the benchmark (from its median when repeated); 0 if unknown.
    double counter(const std::string& name, const std::string& counterName) const;

private:
    struct Figures {
        double cpuSeconds = 0;
        double realSeconds = 0;
        std::map<std::string, double> counters;
        bool fromMedian = false;
    };
    std::map<std::string, Figures> m_figures;
};

}  // namespace quillmar_bench
