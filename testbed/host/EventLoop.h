#pragma once
// The browser's one event loop: timers (the page's setTimeout, the plug-in's
// NPN_ScheduleTimer), calls the plug-in queued from any thread (NPN_PluginThreadAsyncCall),
// and the network. Everything it runs, runs on the thread that runs the loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "testbed/host/UrlLoader.h"

namespace quillmar::host {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    explicit EventLoop(UrlLoader& loader) : m_loader(loader) {}

    // Runs `callback` after `delay`, and again every `delay` when `repeat`. `owner` groups
    // timers so that they can be dropped together (a plug-in instance; null for the page).
    uint32_t addTimer(std::chrono::milliseconds delay, bool repeat, const void* owner,
                      std::function<void()> callback);
    void removeTimer(uint32_t id);
    void removeTimersOf(const void* owner);

    // Queues `call` for the loop (safe from any thread).
    void post(const void* owner, std::function<void()> call);
    void removePostedOf(const void* owner);

    // Runs until nothing is left to do, `stop` answers true, or `deadline` passes. Returns
    // false when the deadline ended it.
    bool run(Clock::time_point deadline, const std::function<bool()>& stop);

private:
    struct Timer {
        uint32_t id;
        std::chrono::milliseconds interval;
        bool repeat;
        const void* owner;
        std::function<void()> callback;
    };
    struct Posted {
        const void* owner;
        std::function<void()> call;
    };
    bool runDueTimers(const std::function<bool()>& stop);
    bool runPosted(const std::function<bool()>& stop);

    UrlLoader& m_loader;
    std::multimap<Clock::time_point, Timer> m_timers;
    uint32_t m_nextTimer = 1;
    std::mutex m_postedMutex;
    std::vector<Posted> m_posted;
};

}  // namespace quillmar::host
