#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>

namespace quillon::sim {

// Where to aim a timed wait so that it ends on its deadline on average. A
// sleeping thread wakes late by what the machine's scheduler adds (about a
// millisecond on a busy virtual machine), which would lengthen every one of
// the market's delays; the aim moves that much earlier, learnt from the
// waits before it. Never earlier than kMaxLead before the deadline. Shared by
// every server thread; the running average tolerates their races.
class WakeAim {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::nanoseconds kMaxLead = std::chrono::milliseconds(3);

    Clock::time_point aimFor(Clock::time_point deadline) const {
        return deadline - std::chrono::nanoseconds(m_lead.load(std::memory_order_relaxed));
    }

    // A wait aimed at `aim` ended at `woke` by its time-out.
    void learn(Clock::time_point aim, Clock::time_point woke) {
        const long long late = std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(woke - aim).count(), 0,
            kMaxLead.count());
        const long long lead = m_lead.load(std::memory_order_relaxed);
        m_lead.store(lead + (late - lead) / 8, std::memory_order_relaxed);
    }

  private:
    std::atomic<long long> m_lead{0}; // nanoseconds
};

} // namespace quillon::sim
