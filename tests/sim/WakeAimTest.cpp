// The market's delays aim early by the lateness its wake-ups have shown.
#include "sim/WakeAim.h"

#include <gtest/gtest.h>

namespace quillon::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Feeds `waits` waits that each wake `late` after their aim; returns how far
// before a deadline the next wait aims.
WakeAim::Clock::duration leadAfter(WakeAim& aim, WakeAim::Clock::duration late, int waits) {
    const WakeAim::Clock::time_point deadline{std::chrono::seconds(100)};
    for (int i = 0; i < waits; ++i) {
        const auto at = aim.aimFor(deadline);
        aim.learn(at, at + late);
    }
    return deadline - aim.aimFor(deadline);
}

TEST(WakeAim, AimsEarlyByTheLatenessSeenAndNoFurther) {
    WakeAim aim;
    EXPECT_EQ(leadAfter(aim, microseconds(0), 0), microseconds(0)) << "nothing learnt yet";

    // A steady millisecond late: the aim settles a millisecond early.
    const auto settled = leadAfter(aim, milliseconds(1), 100);
    EXPECT_GT(settled, microseconds(990));
    EXPECT_LE(settled, milliseconds(1));

    // A stalled machine (a wait 200 ms late) moves the aim a little, within the bound.
    const auto afterStall = leadAfter(aim, milliseconds(200), 1);
    EXPECT_GT(afterStall, settled);
    EXPECT_LE(afterStall, WakeAim::kMaxLead);
    EXPECT_LE(leadAfter(aim, milliseconds(200), 100), WakeAim::kMaxLead);

    // Punctual wake-ups bring the aim back to the deadline.
    EXPECT_LT(leadAfter(aim, microseconds(0), 100), microseconds(10));
}

} // namespace
} // namespace quillon::sim
