#include "tools/reports/IngestQueue.h"

#include <cstdio>

namespace quillmar::reports {

IngestQueue::IngestQueue(std::function<std::unique_ptr<ReportStore>()> openStore,
                         std::size_t maxWaiting, std::size_t maxBatch)
    : m_openStore(std::move(openStore)), m_maxWaiting(maxWaiting), m_maxBatch(maxBatch) {}

IngestQueue::~IngestQueue() {
    stop();
}

void IngestQueue::start() {
    m_store = m_openStore();
    m_stopping = false;
    m_writer = std::thread([this] { writeLoop(); });
}

void IngestQueue::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_arrived.notify_all();
    if (m_writer.joinable()) m_writer.join();
}

std::optional<std::future<IngestOutcome>> IngestQueue::submit(Report report) {
    std::future<IngestOutcome> outcome;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || m_waiting.size() >= m_maxWaiting) return std::nullopt;
        m_waiting.push_back(Waiting{std::move(report), {}});
        outcome = m_waiting.back().outcome.get_future();
    }
    m_arrived.notify_one();
    return outcome;
}

void IngestQueue::writeLoop() {
    std::deque<Waiting> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_arrived.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_waiting.empty()) return;
            const std::size_t taken = std::min(m_waiting.size(), m_maxBatch);
            for (std::size_t i = 0; i < taken; ++i) {
                batch.push_back(std::move(m_waiting.front()));
                m_waiting.pop_front();
            }
        }
        writeBatch(batch);
        batch.clear();
    }
}

void IngestQueue::writeBatch(std::deque<Waiting>& batch) {
    std::vector<Report> reports;
    reports.reserve(batch.size());
    for (const Waiting& waiting : batch) reports.push_back(waiting.report);
    std::vector<long long> clientSeqs;
    try {
        if (!m_store) m_store = m_openStore();
        clientSeqs = m_store->write(reports);
    } catch (const std::exception& error) {
        // Nothing of the batch is stored: every waiter hears so, and the next batch starts on
        // a fresh connection (a restarted database server, a file that came back).
        noteFailure(batch.size(), error.what());
        m_store.reset();
        for (Waiting& waiting : batch) waiting.outcome.set_value(IngestOutcome{});
        return;
    }
    noteRecovery();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].outcome.set_value(IngestOutcome{true, clientSeqs[i]});
    }
}

// While the database is away every batch fails, hundreds a second under load: the operator is
// told at once and then every few seconds, never line by line. Standard error may be a pipe
// that is read slowly, and this thread must never wait on it for long.
void IngestQueue::noteFailure(std::size_t reports, const char* why) {
    constexpr auto kNoteEvery = std::chrono::seconds(10);
    m_unstoredSinceNote += reports;
    const auto now = std::chrono::steady_clock::now();
    if (m_failing && now - m_lastFailureNote < kNoteEvery) return;
    std::fprintf(stderr, "quillmar-reports: %zu reports not stored%s: %s\n", m_unstoredSinceNote,
                 m_failing ? " in the last seconds" : "", why);
    m_failing = true;
    m_unstoredSinceNote = 0;
    m_lastFailureNote = now;
}

void IngestQueue::noteRecovery() {
    if (!m_failing) return;
    std::fprintf(stderr, "quillmar-reports: storing again (%zu more reports were not stored)\n",
                 m_unstoredSinceNote);
    m_failing = false;
    m_unstoredSinceNote = 0;
}

}  // namespace quillmar::reports
