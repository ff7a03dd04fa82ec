#pragma once
// Group commit: request threads hand their reports here and wait; one writer thread takes
// everything waiting, writes it in one transaction, commits, and only then answers each
// waiter. A report is therefore acknowledged only when it is on disk, and a commit's cost is
// shared by every report that arrived while the previous one was in progress.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/reports/Report.h"
#include "tools/reports/ReportStore.h"

namespace quillmar::reports {

struct IngestOutcome {
    bool stored = false;
    // The client sequence number a client-information report was given.
    long long clientSeq = 0;
};

class IngestQueue {
public:
    // `openStore` opens the store; it is called on the writer thread, first before start()
    // returns and again after a database failure. `maxWaiting` bounds the reports waiting
    // (more is a flood and is refused); `maxBatch` bounds one transaction.
    IngestQueue(std::function<std::unique_ptr<ReportStore>()> openStore, std::size_t maxWaiting,
                std::size_t maxBatch);
    ~IngestQueue();
    IngestQueue(const IngestQueue&) = delete;
    IngestQueue& operator=(const IngestQueue&) = delete;

    // Opens the store and starts the writer. Throws DatabaseError when the store cannot open.
    void start();
    // Writes what is waiting, then stops the writer.
    void stop();

    // Queues a report. Nothing when too many are waiting already.
    std::optional<std::future<IngestOutcome>> submit(Report report);

private:
    struct Waiting {
        Report report;
        std::promise<IngestOutcome> outcome;
    };
    void writeLoop();
    void writeBatch(std::deque<Waiting>& batch);
    void noteFailure(std::size_t reports, const char* why);
    void noteRecovery();

    std::function<std::unique_ptr<ReportStore>()> m_openStore;
    std::unique_ptr<ReportStore> m_store;
    const std::size_t m_maxWaiting;
    const std::size_t m_maxBatch;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Waiting> m_waiting;
    bool m_stopping = false;
    // While the database fails, what the operator has not yet been told (see noteFailure).
    bool m_failing = false;
    std::size_t m_unstoredSinceNote = 0;
    std::chrono::steady_clock::time_point m_lastFailureNote;
    std::thread m_writer;
};

}  // namespace quillmar::reports
