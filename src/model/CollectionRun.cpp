#include "model/CollectionRun.h"

#include <algorithm>

#include "os/Threads.h"

namespace quillon::model {
namespace {

// The run whose worker the current thread is, so that stop and wait called
// from a worker do not wait for that worker itself.
thread_local const CollectionRun* t_workerOf = nullptr;

constexpr auto kStopPollInterval = std::chrono::milliseconds(10);

} // namespace

CollectionRun::~CollectionRun() {
    stop();
}

bool CollectionRun::start(int total, std::function<void(int workerNumber)> body, int carried) {
    {
        std::lock_guard lock(m_mutex);
        if (m_aliveWorkers > 0)
            return false;
    }
    // The threads of the last run have left their bodies; joining them only
    // collects them.
    joinWorkers();
    {
        std::lock_guard lock(m_mutex);
        m_counters = RunCounters{};
        m_counters.total = total;
        m_counters.successCount = carried;
        m_counters.itemsDone = carried;
        m_csvRows.clear();
        m_failedItems.clear();
        m_paused = false;
        m_stopRequested = false;
    }
    // Held while they start, so that no worker counts itself out before it
    // was counted in. A worker that cannot start is not reported: the run
    // then never finishes by itself and has to be stopped.
    std::lock_guard lock(m_mutex);
    m_aliveWorkers += os::startThreads(m_workers, kWorkerCount,
                                       [this, body](int number) { runWorker(body, number); });
    return true;
}

void CollectionRun::runWorker(const std::function<void(int)>& body, int workerNumber) {
    t_workerOf = this;
    body(workerNumber);
    t_workerOf = nullptr;
    {
        std::lock_guard lock(m_mutex);
        --m_aliveWorkers;
    }
    m_ended.notify_all();
}

void CollectionRun::joinWorkers() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

void CollectionRun::pause() {
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void CollectionRun::resume() {
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}

bool CollectionRun::isPaused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void CollectionRun::stop(const std::function<void()>& whileWaiting) {
    {
        // Set under the lock so that a worker about to wait cannot miss it.
        std::lock_guard lock(m_mutex);
        m_paused = false;
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (t_workerOf == this)
        return;

    std::unique_lock lock(m_mutex);
    while (m_aliveWorkers > 0) {
        if (whileWaiting) {
            // A worker may be waiting for this very thread inside a hand-over.
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
        m_ended.wait_for(lock, kStopPollInterval, [this] { return m_aliveWorkers == 0; });
    }
    lock.unlock();
    joinWorkers();
}

bool CollectionRun::isStopRequested() const {
    return m_stopRequested;
}

bool CollectionRun::isRunning() const {
    std::lock_guard lock(m_mutex);
    return m_aliveWorkers > 0;
}

void CollectionRun::waitUntilEnded() {
    if (t_workerOf == this)
        return;
    joinWorkers();
}

std::optional<int> CollectionRun::takeNextItem() {
    std::lock_guard lock(m_mutex);
    if (m_counters.cursor >= m_counters.total)
        return std::nullopt;
    return ++m_counters.cursor;
}

void CollectionRun::itemDone() {
    std::lock_guard lock(m_mutex);
    ++m_counters.itemsDone;
}

void CollectionRun::addRow(const std::string& row) {
    std::lock_guard lock(m_mutex);
    m_csvRows += row;
    ++m_counters.successCount;
}

void CollectionRun::countSuccess() {
    std::lock_guard lock(m_mutex);
    ++m_counters.successCount;
}

void CollectionRun::pictureNotSaved() {
    std::lock_guard lock(m_mutex);
    ++m_counters.pictureFailures;
}

void CollectionRun::itemFailed(FailedItem item) {
    std::lock_guard lock(m_mutex);
    m_failedItems.push_back(std::move(item));
}

std::vector<FailedItem> CollectionRun::failedItems() const {
    std::vector<FailedItem> items;
    {
        std::lock_guard lock(m_mutex);
        items = m_failedItems;
    }
    std::sort(items.begin(), items.end(),
              [](const FailedItem& a, const FailedItem& b) { return a.position < b.position; });
    return items;
}

bool CollectionRun::checkpoint() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_paused || m_stopRequested; });
    return !m_stopRequested;
}

bool CollectionRun::workerFinished() {
    std::lock_guard lock(m_mutex);
    ++m_counters.finishedWorkers;
    return m_counters.finishedWorkers == kWorkerCount;
}

bool CollectionRun::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, duration, [this] { return m_stopRequested.load(); });
    return !m_stopRequested;
}

RunCounters CollectionRun::closeRun() {
    std::lock_guard lock(m_mutex);
    m_counters.failureCount = m_counters.total - m_counters.successCount;
    return m_counters;
}

RunCounters CollectionRun::counters() const {
    std::lock_guard lock(m_mutex);
    return m_counters;
}

std::string CollectionRun::csvRows() const {
    std::lock_guard lock(m_mutex);
    return m_csvRows;
}

} // namespace quillon::model
