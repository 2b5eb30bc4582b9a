/*
 * Keeps the newest logged requests in a bounded deque, along with request and connection counters,
 * all under one mutex. entries() returns a copy, so readers keep no lock afterwards.
 */
#include "RequestLog.h"

namespace quillon::sim {

void RequestLog::add(LoggedRequest entry) {
    std::lock_guard lock(m_mutex);
    // Numbering happens even when the capacity is zero, so total() still counts every request.
    entry.number = ++m_total;
    if (m_capacity == 0) {
        return;
    }
    if (m_entries.size() >= m_capacity) {
        m_entries.pop_front();
    }
    m_entries.push_back(std::move(entry));
}

std::vector<LoggedRequest> RequestLog::entries() const {
    std::lock_guard lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

std::uint64_t RequestLog::total() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

std::uint64_t RequestLog::addConnection() {
    std::lock_guard lock(m_mutex);
    return ++m_connections;
}

std::uint64_t RequestLog::connectionCount() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

// Only the entries are dropped; the request and connection counters keep rising, so later numbers
// continue from where they were.
void RequestLog::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace quillon::sim
