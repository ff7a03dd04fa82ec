#pragma once
// What each stream cost, for the stream benchmark (quillmar-host --stream-costs FILE): one
// JSON line per stream when it ends. Wall-clock time shows mostly the neighbours on a shared
// machine, so the figures that matter are CPU time (user + system): the whole process's over
// the stream's life, which counts libcurl's receiving, the host's copies and event loop with
// the plug-in's own work, and the calling thread's inside the plug-in's stream calls, which
// tells the plug-in's part apart. Nothing is measured unless the option is given.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "npapi/npapi.h"

namespace quillmar::host {

// Seconds of CPU time used so far by the whole process (every thread), and by this thread.
double processCpuSeconds();
double threadCpuSeconds();
// Seconds on a clock that only goes forward.
double monotonicSeconds();

// The figures of one stream while it lives.
struct StreamCost {
    double openedAt = 0;
    double processCpuAtOpen = 0;
    // Inside NPP_NewStream, NPP_WriteReady and NPP_Write.
    double pluginCpu = 0;
    uint64_t writes = 0;
    // How often the transfer was paused because the plug-in had not taken what was held.
    uint64_t pauses = 0;
};

class StreamCostLog {
public:
    // Lines are appended to `path`; an empty path measures nothing.
    explicit StreamCostLog(const std::string& path);
    bool enabled() const { return m_file != nullptr; }
    // Whether the file could not be opened for a path that was given.
    bool failed() const { return m_failed; }

    // Just before NPP_NewStream.
    void opening(StreamCost& cost) const;
    // The stream's figures up to now: taken just before NPP_DestroyStream, which is where a
    // plug-in may start its work on the finished download.
    struct Ending {
        double wall = 0;
        double processCpu = 0;
    };
    Ending ending(const StreamCost& cost) const;
    // Writes the stream's line; `destroyCpu` and `destroyWall` are what NPP_DestroyStream took.
    void ended(const StreamCost& cost, const Ending& ending, double destroyCpu, double destroyWall,
               const std::string& url, uint64_t bytes, NPReason reason);

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    bool m_failed = false;
};

// Adds this thread's CPU time in its scope to `total` when `measuring`.
class CpuTimeScope {
public:
    CpuTimeScope(bool measuring, double& total)
        : m_total(measuring ? &total : nullptr), m_start(measuring ? threadCpuSeconds() : 0) {}
    ~CpuTimeScope() {
        if (m_total) *m_total += threadCpuSeconds() - m_start;
    }
    CpuTimeScope(const CpuTimeScope&) = delete;
    CpuTimeScope& operator=(const CpuTimeScope&) = delete;

private:
    double* m_total;
    double m_start;
};

}  // namespace quillmar::host
