/*
 * Measures what each stream costs and appends one JSON line per stream to a file. `opening`
 * records monotonic time and the process's user plus system CPU time just before the stream opens,
 * `ending` turns these into differences just before the stream is destroyed, and `ended` writes
 * those with the destroy figures and flushes. Each of the three does nothing when no file is open,
 * so calls must follow that order for one `StreamCost`.
 */
#include "testbed/host/StreamCostLog.h"

#include <json/json.h>
#include <sys/resource.h>

#include <ctime>

namespace quillmar::host {
namespace {

// Microseconds become a fraction: {2, 500000} gives 2.5 seconds.
double seconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) * 1e-6;
}

double clockSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::FILE* openForAppending(const std::string& path) {
    return path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

int closeIfOpen(std::FILE* file) {
    return file ? std::fclose(file) : 0;
}

}  // namespace

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double monotonicSeconds() {
    return clockSeconds(CLOCK_MONOTONIC);
}

StreamCostLog::StreamCostLog(const std::string& path)
    : m_file(openForAppending(path), closeIfOpen), m_failed(!path.empty() && !m_file) {}

void StreamCostLog::opening(StreamCost& cost) const {
    if (!enabled()) return;
    cost.openedAt = monotonicSeconds();
    cost.processCpuAtOpen = processCpuSeconds();
}

StreamCostLog::Ending StreamCostLog::ending(const StreamCost& cost) const {
    Ending ending;
    if (!enabled()) return ending;
    // Differences from the values `opening` stored; when disabled both stay 0.
    ending.wall = monotonicSeconds() - cost.openedAt;
    ending.processCpu = processCpuSeconds() - cost.processCpuAtOpen;
    return ending;
}

void StreamCostLog::ended(const StreamCost& cost, const Ending& ending, double destroyCpu,
                          double destroyWall, const std::string& url, uint64_t bytes,
                          NPReason reason) {
    if (!enabled()) return;
    Json::Value line(Json::objectValue);
    line["url"] = url;
    line["reason"] = static_cast<int>(reason);
    line["bytes"] = static_cast<Json::UInt64>(bytes);
    line["writes"] = static_cast<Json::UInt64>(cost.writes);
    line["pauses"] = static_cast<Json::UInt64>(cost.pauses);
    line["wall_s"] = ending.wall;
    line["process_cpu_s"] = ending.processCpu;
    line["plugin_cpu_s"] = cost.pluginCpu;
    line["destroy_cpu_s"] = destroyCpu;
    line["destroy_wall_s"] = destroyWall;
    Json::StreamWriterBuilder writer;
    // No indentation keeps the whole object on one line, one line per stream.
    writer["indentation"] = "";
    const std::string text = Json::writeString(writer, line) + "\n";
    std::fwrite(text.data(), 1, text.size(), m_file.get());
    // Flushed after each line so every finished stream's line reaches the file right away.
    std::fflush(m_file.get());
}

}  // namespace quillmar::host
