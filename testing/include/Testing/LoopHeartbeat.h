#pragma once

// A heartbeat on a main loop: a short repeating timer on the loop's clock that keeps the longest
// gap between two of its beats, so a test or a benchmark sees the longest turn the loop took while
// it did something else, and the most processor time the loop's thread spent between two beats,
// which a busy machine does not stretch. On the real clock only. Main thread; stops when destroyed.

#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include <algorithm>
#include <chrono>

namespace vexo::testing {

class LoopHeartbeat {
public:
    explicit LoopHeartbeat(rt::MainLoop& loop, std::chrono::milliseconds period = std::chrono::milliseconds(2))
        : loop_(loop), period_(period), last_(loop.clock().monotonicNow()), lastBusy_(rt::threadProcessorTime()) {
        stop_ = loop.every(period, [this] { beat(); });
    }
    ~LoopHeartbeat() { stop_(); }
    LoopHeartbeat(const LoopHeartbeat&) = delete;
    LoopHeartbeat& operator=(const LoopHeartbeat&) = delete;

    // Starts the measure again from now.
    void restart() {
        last_ = loop_.clock().monotonicNow();
        lastBusy_ = rt::threadProcessorTime();
        longest_ = {};
        longestBusy_ = {};
        beats_ = 0;
    }
    // The longest time between two beats, less the period: how long the loop was held.
    std::chrono::nanoseconds longestStall() const { return std::max(std::chrono::nanoseconds{}, longest_ - period_); }
    // The most processor time the loop's thread used between two beats: work done on the loop
    // (a decode that belongs on the pool shows here), however long a busy machine kept it waiting.
    std::chrono::nanoseconds longestBusyTurn() const { return longestBusy_; }
    std::size_t beats() const { return beats_; }

private:
    void beat() {
        const auto now = loop_.clock().monotonicNow();
        longest_ = std::max(longest_, std::chrono::nanoseconds(now - last_));
        last_ = now;
        const std::chrono::nanoseconds busy = rt::threadProcessorTime();
        longestBusy_ = std::max(longestBusy_, busy - lastBusy_);
        lastBusy_ = busy;
        ++beats_;
    }

    rt::MainLoop& loop_;
    std::chrono::nanoseconds period_;
    rt::Clock::MonotonicTime last_;
    std::chrono::nanoseconds lastBusy_;
    std::chrono::nanoseconds longest_{};
    std::chrono::nanoseconds longestBusy_{};
    std::size_t beats_ = 0;
    rt::Off stop_;
};

}  // namespace vexo::testing
