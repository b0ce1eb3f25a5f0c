#pragma once

// A heartbeat on a main loop: a short repeating timer on the loop's clock that keeps the longest
// gap between two of its beats, so a test or a benchmark sees the longest turn the loop took while
// it did something else. On the real clock only. Main thread; stops when destroyed.

#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <algorithm>
#include <chrono>

namespace vexo::testing {

class LoopHeartbeat {
public:
    explicit LoopHeartbeat(rt::MainLoop& loop, std::chrono::milliseconds period = std::chrono::milliseconds(2))
        : loop_(loop), period_(period), last_(loop.clock().monotonicNow()) {
        stop_ = loop.every(period, [this] { beat(); });
    }
    ~LoopHeartbeat() { stop_(); }
    LoopHeartbeat(const LoopHeartbeat&) = delete;
    LoopHeartbeat& operator=(const LoopHeartbeat&) = delete;

    // Starts the measure again from now.
    void restart() {
        last_ = loop_.clock().monotonicNow();
        longest_ = {};
        beats_ = 0;
    }
    // The longest time between two beats, less the period: how long the loop was held.
    std::chrono::nanoseconds longestStall() const { return std::max(std::chrono::nanoseconds{}, longest_ - period_); }
    std::size_t beats() const { return beats_; }

private:
    void beat() {
        const auto now = loop_.clock().monotonicNow();
        longest_ = std::max(longest_, std::chrono::nanoseconds(now - last_));
        last_ = now;
        ++beats_;
    }

    rt::MainLoop& loop_;
    std::chrono::nanoseconds period_;
    rt::Clock::MonotonicTime last_;
    std::chrono::nanoseconds longest_{};
    std::size_t beats_ = 0;
    rt::Off stop_;
};

}  // namespace vexo::testing
