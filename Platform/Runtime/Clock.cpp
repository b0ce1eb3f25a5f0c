// The real and the manual clock.

#include "Runtime/Clock.h"

#include <time.h>

#include <cmath>

namespace vexo::rt {

Clock::~Clock() = default;

std::shared_ptr<Clock> Clock::real() {
    static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
    return clock;
}

Clock::Duration threadProcessorTime() {
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

Clock::MonotonicTime RealClock::monotonicNow() const { return std::chrono::steady_clock::now(); }

Clock::WallTime RealClock::wallNow() const { return std::chrono::system_clock::now(); }

// The monotonic reading starts far from zero so that subtracting durations stays positive.
ManualClock::ManualClock(WallTime wallStart)
    : monotonic_(MonotonicTime{std::chrono::hours{24 * 365}}), wall_(wallStart) {}

Clock::MonotonicTime ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

Clock::WallTime ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void ManualClock::advance(Duration by) {
    if (by <= Duration::zero()) return;
    std::lock_guard lock(mutex_);
    monotonic_ += by;
    wall_ += std::chrono::duration_cast<WallTime::duration>(by);
}

void ManualClock::setWall(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

Clock::Duration fromSeconds(double seconds) {
    if (std::isnan(seconds) || seconds <= 0) return Clock::Duration::zero();
    // About 292 years of nanoseconds; beyond that a delay is as good as never.
    constexpr double limit = 9.0e9;
    if (seconds > limit) seconds = limit;
    return Clock::Duration{static_cast<Clock::Duration::rep>(std::llround(seconds * 1e9))};
}

}  // namespace vexo::rt
