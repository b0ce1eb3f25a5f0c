// Tests of the clocks and of converting seconds to durations.

#include "Runtime/Clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace vexo::rt {
namespace {

using namespace std::chrono_literals;

// Checks that a hand-moved clock keeps its steady and wall readings apart, and that a count of
// seconds becomes a duration within bounds.
TEST(ManualClock, AdvanceMovesBothReadingsAndSetWallOnlyTheWallClock) {
    ManualClock clock;
    auto mono = clock.monotonicNow();
    EXPECT_EQ(clock.wallNow(), ManualClock::defaultStart);
    clock.advance(90s);
    EXPECT_EQ(clock.monotonicNow() - mono, 90s);
    EXPECT_EQ(clock.wallNow() - ManualClock::defaultStart, 90s);
    clock.setWall(ManualClock::defaultStart - 24h);
    EXPECT_EQ(clock.monotonicNow() - mono, 90s);
    EXPECT_EQ(clock.wallNow(), ManualClock::defaultStart - 24h);
    // Moving back by 5 s leaves the monotonic reading at 90 s: time measured with it can't shrink,
    // even where a caller advances by a negative amount.
    clock.advance(-5s);
    EXPECT_EQ(clock.monotonicNow() - mono, 90s);
}

TEST(Clock, FromSeconds) {
    struct Case {
        double seconds;
        Clock::Duration expected;
    };
    for (const Case& c : {Case{0.25, 250ms}, Case{900, 900s}, Case{1e-9, 1ns}, Case{0, 0ns},
                          Case{-3, 0ns}, Case{std::numeric_limits<double>::quiet_NaN(), 0ns},
                          Case{-std::numeric_limits<double>::infinity(), 0ns}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(fromSeconds(c.seconds), c.expected);
    }
    // Infinity gives a long but finite wait: 200 years is about 6.3e18 ns, which still fits a
    // signed 64-bit count.
    EXPECT_GT(fromSeconds(std::numeric_limits<double>::infinity()), 24h * 365 * 200);
}

}  // namespace
}  // namespace vexo::rt
