#pragma once

// The state behind a MainLoop: descriptors, timers, alarms, watches, posted work and the frames
// of spawned tasks. Shared with the Offs the loop hands out (they hold it weakly), so a cancel
// after the loop is gone does nothing. Used on the loop's thread only, except PostQueue.

#include "CallbackName.h"

#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexo::rt::detail {

// Work posted from any thread, with the eventfd that wakes the loop.
class PostQueue {
public:
    PostQueue();
    ~PostQueue();
    PostQueue(const PostQueue&) = delete;
    PostQueue& operator=(const PostQueue&) = delete;

    bool post(std::function<void()> work);
    // Wakes the loop without work (for quit).
    void wake();
    std::deque<std::function<void()>> take();
    bool hasWork();
    // Refuses further posts and drops the queued ones.
    void close();
    int fd() const { return fd_; }

private:
    int fd_;
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool closed_ = false;
};

// The callback of MainLoop::watchReadable, told apart so the stall watch names what it wraps.
struct ReadableWatch {
    std::function<void()> readable;
    void operator()(FdReady) const { readable(); }
};

class LoopCore {
public:
    explicit LoopCore(std::shared_ptr<Clock> clock);
    ~LoopCore();
    LoopCore(const LoopCore&) = delete;
    LoopCore& operator=(const LoopCore&) = delete;

    std::uint64_t addTimer(Clock::Duration delay, Clock::Duration interval,
                           std::function<void()> fire);
    void cancelTimer(std::uint64_t id);
    std::uint64_t addAlarm(Clock::WallTime date, std::function<void()> fire);
    void cancelAlarm(std::uint64_t id);
    std::uint64_t addClockWatch(std::function<void()> changed);
    void removeClockWatch(std::uint64_t id);
    std::uint64_t addFdWatch(int fd, FdInterest interest, std::function<void(FdReady)> ready);
    void removeFdWatch(std::uint64_t id);
    void setFdInterest(int fd, FdInterest interest);

    std::uint64_t addRoot(std::coroutine_handle<> frame);
    std::coroutine_handle<> root(std::uint64_t id) const;
    // Destroys the frame of a finished or abandoned task.
    void destroyRoot(std::uint64_t id);

    // Waits up to `maxWait` (forever when absent) for something to do, then runs what is ready.
    // Returns how many callbacks ran.
    std::size_t turn(std::optional<Clock::Duration> maxWait);
    // When the next timer or alarm is due, on the monotonic clock (an alarm's date is taken as
    // that far ahead of the wall clock).
    std::optional<Clock::MonotonicTime> nextDueTime() const;
    // Runs a callback of the loop, timing it for the stall watch and the heartbeat; `kind` and
    // where the callback was made name it when no Doing inside does.
    void invoke(const std::function<void()>& work, std::string_view kind, CallbackOrigin origin);
    void invoke(const std::function<void()>& work, std::string_view kind);
    // A Doing that took `held` on this loop's callback ends.
    void doingEnded(std::string_view what, Clock::Duration held);
    bool watchesStalls() const { return static_cast<bool>(stallHandler); }
    void reportError(std::exception_ptr error);
    void shutdown();

    const std::shared_ptr<Clock> clock;
    ManualClock* const manual;
    const std::uint64_t id;
    const std::thread::id thread;
    const std::shared_ptr<PostQueue> posts;
    std::atomic<bool> quitRequested{false};
    std::function<void(std::exception_ptr)> errorHandler;
    // When the callback running now began, in nanoseconds of the monotonic clock; `idle` while
    // none runs. Read by other threads.
    static constexpr std::int64_t idle = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> busySince{idle};
    Clock::Duration stallThreshold{};
    std::function<void(Clock::Duration, std::string_view)> stallHandler;

private:
    using TimerKey = std::pair<Clock::MonotonicTime, std::uint64_t>;
    using AlarmKey = std::pair<Clock::WallTime, std::uint64_t>;
    struct Timer {
        std::uint64_t id;
        Clock::Duration interval;  // zero for a one-shot timer
        std::shared_ptr<std::function<void()>> fire;
    };
    struct FdWatch {
        int fd;
        FdInterest interest;
        std::shared_ptr<std::function<void(FdReady)>> ready;
    };

    std::optional<Clock::Duration> waitLimit(std::optional<Clock::Duration> maxWait);
    std::size_t runDueTimers();
    std::size_t runDueAlarms();
    // Tells the clock watches when the wall clock moved apart from the monotonic clock.
    std::size_t noticeClockSet();
    void armAlarmFd();
    void readAlarmFd();

    int epollFd_ = -1;
    int alarmFd_ = -1;  // timerfd on CLOCK_REALTIME; real clock only
    std::uint64_t nextSeq_ = 0;
    std::map<TimerKey, Timer> timers_;
    std::unordered_map<std::uint64_t, TimerKey> timerKeys_;
    std::map<AlarmKey, std::shared_ptr<std::function<void()>>> alarms_;
    std::unordered_map<std::uint64_t, AlarmKey> alarmKeys_;
    std::optional<Clock::WallTime> alarmArmedFor_;
    bool alarmFdStale_ = true;
    std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> clockWatches_;
    Clock::Duration wallLead_{};  // the wall clock's reading less the monotonic one, at the last look
    std::unordered_map<std::uint64_t, FdWatch> fdWatches_;
    std::unordered_map<int, std::uint64_t> fdWatchByFd_;
    std::unordered_map<std::uint64_t, std::coroutine_handle<>> roots_;
    // What the running callback's slowest named work was, once it took the stall threshold.
    std::string stalledDoing_;
};

// The loop whose callback runs on this thread now, if any.
LoopCore* runningLoop();

}  // namespace vexo::rt::detail
