/*
 * Runs one thread's loop, which interleaves queued calls, due timers and the URL loader until no
 * work is left, a stop test answers true, or a deadline passes. Timers sit in a multimap keyed by
 * due time, so the earliest is first and equal times keep the order they were added in. Posted
 * calls sit in a vector under a mutex, which is what lets post() be called from other threads.
 * post() also wakes the loader's wait, so a sleeping loop sees new work. Each round runs posted
 * calls, then due timers, then the loader, checking stop between steps.
 */
#include "testbed/host/EventLoop.h"

#include <algorithm>

namespace quillmar::host {
namespace {

// How long the loop sleeps at most between looks at a plug-in that was not ready for data.
constexpr std::chrono::milliseconds kRetryDelay(10);
// The longest sleep when nothing else bounds it: the loop looks again at least every 500 ms.
constexpr std::chrono::milliseconds kLongestWait(500);

}  // namespace

uint32_t EventLoop::addTimer(std::chrono::milliseconds delay, bool repeat, const void* owner,
                             std::function<void()> callback) {
    const uint32_t id = m_nextTimer++;
    // Ids wrap past zero, so after 4294967295 the next id is 1 and no timer ever gets id 0.
    if (m_nextTimer == 0) m_nextTimer = 1;
    // A negative delay counts as 0, so no timer is due before the moment it is added.
    delay = std::max(delay, std::chrono::milliseconds(0));
    m_timers.emplace(Clock::now() + delay, Timer{id, delay, repeat, owner, std::move(callback)});
    return id;
}

// An unknown id is ignored.
void EventLoop::removeTimer(uint32_t id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.id == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void EventLoop::removeTimersOf(const void* owner) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        // erase returns the next iterator, so removing entries while walking skips none.
        it = it->second.owner == owner ? m_timers.erase(it) : std::next(it);
    }
}

void EventLoop::post(const void* owner, std::function<void()> call) {
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(Posted{owner, std::move(call)});
    }
    // The wake comes after the lock is released, so a woken loop can take the queue at once.
    m_loader.wakeUp();
}

void EventLoop::removePostedOf(const void* owner) {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_posted.erase(std::remove_if(m_posted.begin(), m_posted.end(),
                                  [owner](const Posted& p) { return p.owner == owner; }),
                   m_posted.end());
}

// Ids are gathered first and each is looked up again, because a callback may add or remove timers
// and so invalidate iterators. A repeating timer is put back before its callback runs, which lets
// that callback cancel it with removeTimer. The 1 ms floor keeps a zero interval from making every
// round's wait 0.
bool EventLoop::runDueTimers(const std::function<bool()>& stop) {
    bool ran = false;
    const auto now = Clock::now();
    // Only timers due now; one that a callback adds with no delay waits for the next round.
    std::vector<uint32_t> due;
    for (auto it = m_timers.begin(); it != m_timers.end() && it->first <= now; ++it) {
        due.push_back(it->second.id);
    }
    for (uint32_t id : due) {
        if (stop()) break;
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [id](const auto& entry) { return entry.second.id == id; });
        if (it == m_timers.end()) continue;  // removed by an earlier callback
        Timer timer = std::move(it->second);
        m_timers.erase(it);
        // The callback is copied because the timer itself has been moved back into the map.
        auto callback = timer.callback;
        if (timer.repeat) {
            m_timers.emplace(Clock::now() + std::max(timer.interval, std::chrono::milliseconds(1)),
                             std::move(timer));
        }
        callback();
        ran = true;
    }
    return ran;
}

// The whole queue is swapped out under the lock and run unlocked, so a call may post again without
// deadlock; such a call runs next round.
bool EventLoop::runPosted(const std::function<bool()>& stop) {
    std::vector<Posted> calls;
    {
        std::lock_guard<std::mutex> lock(m_postedMutex);
        calls.swap(m_posted);
    }
    for (auto& posted : calls) {
        if (stop()) break;
        posted.call();
    }
    return !calls.empty();
}

// Returns true when stopped or idle. Any timer keeps the loop running, even one far off, so a
// repeating timer lasts until stop or the deadline. The sleep is the shortest of: time to the
// deadline, the retry or longest cap, and time to the next timer; it is 0 when calls are waiting.
// For example, with the deadline 2 s away, nothing held back and a timer due in 120 ms, the loop
// sleeps 120 ms.
bool EventLoop::run(Clock::time_point deadline, const std::function<bool()>& stop) {
    for (;;) {
        if (stop()) return true;
        runPosted(stop);
        runDueTimers(stop);
        if (stop()) return true;
        const bool heldBack = m_loader.dispatch();
        if (stop()) return true;
        bool postedWaiting;
        {
            std::lock_guard<std::mutex> lock(m_postedMutex);
            postedWaiting = !m_posted.empty();
        }
        if (!m_loader.busy() && m_timers.empty() && !postedWaiting) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        wait = std::min(wait, heldBack ? kRetryDelay : kLongestWait);
        if (!m_timers.empty()) {
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      m_timers.begin()->first - now));
        }
        if (postedWaiting) wait = std::chrono::milliseconds(0);
        // An overdue timer gives a negative wait, which is clamped to 0.
        m_loader.wait(std::max(wait, std::chrono::milliseconds(0)));
    }
}

}  // namespace quillmar::host
