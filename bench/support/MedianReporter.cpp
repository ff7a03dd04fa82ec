/*
 * Records, per benchmark function name, the CPU and wall seconds of one iteration plus the user
 * counters, then passes every run on to the console reporter for printing. A median aggregate
 * replaces any figures stored from a single repetition. Once a median is stored, later repetitions
 * are skipped. Other aggregates are ignored. The accessors are read after the benchmarks have run,
 * and each gives 0 for a name that was never reported.
 */
#include "bench/support/MedianReporter.h"

namespace quillmar_bench {

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Skipping zero iterations keeps the divisions below from dividing by zero.
        if (run.iterations <= 0) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median) continue;
        // Keyed by the base function name, so a benchmark's repetitions and its median share one
        // entry.
        Figures& figures = m_figures[run.run_name.function_name];
        // A repetition must not overwrite the median once it is known.
        if (figures.fromMedian && !median) continue;
        const double iterations = static_cast<double>(run.iterations);
        // Accumulated times are totals over the run's iterations: 0.5 s over 250 iterations stores
        // 0.002 s.
        figures.cpuSeconds = run.cpu_accumulated_time / iterations;
        figures.realSeconds = run.real_accumulated_time / iterations;
        figures.fromMedian = median;
        // Cleared so that counters from a replaced repetition do not linger beside the new ones.
        figures.counters.clear();
        for (const auto& [counterName, value] : run.counters)
            figures.counters[counterName] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

double MedianReporter::cpuSeconds(const std::string& name) const {
    auto found = m_figures.find(name);
    return found == m_figures.end() ? 0 : found->second.cpuSeconds;
}

double MedianReporter::realSeconds(const std::string& name) const {
    auto found = m_figures.find(name);
    return found == m_figures.end() ? 0 : found->second.realSeconds;
}

double MedianReporter::counter(const std::string& name, const std::string& counterName) const {
    auto found = m_figures.find(name);
    if (found == m_figures.end()) return 0;
    auto value = found->second.counters.find(counterName);
    return value == found->second.counters.end() ? 0 : value->second;
}

}  // namespace quillmar_bench
