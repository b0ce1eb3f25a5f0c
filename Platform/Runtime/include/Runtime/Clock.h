#pragma once

// The only source of time in the system. `RealClock` reads the machine's clocks; `ManualClock`
// is moved by tests. Each gives a monotonic reading (for delays and intervals) and a wall-clock
// reading (for dates). Shared through std::shared_ptr; readings are safe from any thread.

#include "Runtime/Export.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace vexo::rt {

class ManualClock;

class VEXO_RT_EXPORT Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using MonotonicTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock();

    virtual MonotonicTime monotonicNow() const = 0;
    virtual WallTime wallNow() const = 0;

    // The manual clock behind this clock, or null for the real clock.
    virtual ManualClock* manual() { return nullptr; }

    // A process-wide real clock.
    static std::shared_ptr<Clock> real();
};

class VEXO_RT_EXPORT RealClock final : public Clock {
public:
    MonotonicTime monotonicNow() const override;
    WallTime wallNow() const override;
};

// Stands still until told to move. Both readings move together on `advance`; `setWall` jumps
// the wall clock alone, as when a person sets the date. Timers and alarms of a main loop on this
// clock run when the loop is driven (MainLoop::advance, MainLoop::runUntilIdle).
class VEXO_RT_EXPORT ManualClock final : public Clock {
public:
    // 2026-01-01T00:00:00Z: a fixed, ordinary date so tests read alike.
    static constexpr WallTime defaultStart = WallTime{std::chrono::seconds{1767225600}};

    explicit ManualClock(WallTime wallStart = defaultStart);

    MonotonicTime monotonicNow() const override;
    WallTime wallNow() const override;
    ManualClock* manual() override { return this; }

    // Moves both readings forward; a negative duration is ignored.
    void advance(Duration by);
    // Sets the wall clock, forwards or backwards; the monotonic reading does not move.
    void setWall(WallTime wall);

private:
    mutable std::mutex mutex_;
    MonotonicTime monotonic_;
    WallTime wall_;
};

// The processor time the calling thread has used so far: the work it did, which a busy machine
// does not stretch as it stretches the clocks' readings.
VEXO_RT_EXPORT Clock::Duration threadProcessorTime();

// Seconds as a floating-point number (how the system states delays) to a clock duration.
// Negative values and NaN give zero; values past about 285 years (infinity too) give 285 years.
Clock::Duration fromSeconds(double seconds);

}  // namespace vexo::rt
