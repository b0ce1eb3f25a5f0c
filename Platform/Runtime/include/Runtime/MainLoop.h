#pragma once

// The main thread's event loop: work posted from any thread, timers on the clock's monotonic
// time, alarms at wall-clock dates, and readiness of file descriptors, all run one at a time on
// the thread that made the loop. The owner (the host's main(), or a test) keeps the loop by
// value or unique_ptr; everything else refers to it and cancels through the Off it was given.
// Only `post`, `quit` and `Poster` may be used from other threads.
//
// With a ManualClock, timers and alarms run only as the loop is driven: `advance` moves the clock
// and runs the due timers and alarms in order; `runUntilIdle` runs what is due now.
//
// An exception that escapes a callback is caught at the loop and handed to the error handler.

#include "Runtime/Clock.h"
#include "Runtime/Off.h"

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vexo::rt {

class CancellationToken;
class MainLoop;
namespace detail {
class LoopCore;
class PostQueue;
class PromiseBase;
void spawnDetached(MainLoop& loop, std::coroutine_handle<> handle, PromiseBase& promise,
                   CancellationToken token, std::function<void(std::exception_ptr)> onDone);
}  // namespace detail

// Posts work to a loop from any thread, and outlives the loop safely: once the loop is gone,
// posting does nothing and returns false (the work is dropped on the caller's thread).
class Poster {
public:
    Poster() = default;
    bool post(std::function<void()> work) const;

private:
    friend class MainLoop;
    explicit Poster(std::shared_ptr<detail::PostQueue> queue) : queue_(std::move(queue)) {}
    std::shared_ptr<detail::PostQueue> queue_;
};

struct FdInterest {
    bool readable = true;
    bool writable = false;
};

struct FdReady {
    bool readable = false;
    bool writable = false;
    bool hangup = false;  // the peer closed; reading gives what is left, then end of file
    bool error = false;
};

class MainLoop {
public:
    explicit MainLoop(std::shared_ptr<Clock> clock = Clock::real());
    // Drops work still posted, cancels timers, alarms and watches, and destroys the frames of
    // spawned tasks that have not finished (their clean-ups run).
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    Clock& clock() const;
    const std::shared_ptr<Clock>& sharedClock() const;
    // Unique in the process for the life of the process.
    std::uint64_t id() const;
    bool isLoopThread() const;

    // Any thread. Runs `work` on the loop, in the order posted.
    void post(std::function<void()> work);
    Poster poster() const;

    // Runs `fire` once, `delay` from now on the monotonic clock.
    Off after(Clock::Duration delay, std::function<void()> fire);
    // Runs `fire` every `interval` (the first time one interval from now). Intervals below one
    // millisecond count as one millisecond. After a stall (a machine asleep) it fires once and
    // keeps its rhythm from then on.
    Off every(Clock::Duration interval, std::function<void()> fire);
    // Runs `fire` once, as soon as the wall clock reaches `date`: also when the clock is set past
    // it or the machine wakes past it. A date already passed fires on the next turn of the loop.
    Off at(Clock::WallTime date, std::function<void()> fire);
    // Calls `changed` on the loop after the wall clock jumps by a second or more against the
    // monotonic clock: a person set the date, or the machine woke from sleep (the monotonic clock
    // stands while it sleeps). On the real clock the jump wakes the loop at once; on the manual
    // clock it is seen when the loop is driven after `setWall`.
    Off onClockSet(std::function<void()> changed);

    // Calls `ready` while `fd` is ready for what `interest` names (level-triggered). Hangup and
    // error are reported whatever the interest. A descriptor is watched by one watch at a time;
    // call the Off before closing the descriptor.
    Off watchFd(int fd, FdInterest interest, std::function<void(FdReady)> ready);
    Off watchReadable(int fd, std::function<void()> readable);
    // Changes what an existing watch of `fd` waits for.
    void setFdInterest(int fd, FdInterest interest);

    // Runs until `quit`. Returns at once if `quit` was called before (the request is consumed).
    void run();
    // Any thread.
    void quit();

    // Runs posted work, due timers and alarms and ready descriptors, without waiting, until
    // nothing is left. Returns how many callbacks ran.
    std::size_t runUntilIdle();
    // Manual clock only: moves the clock forward by `by`, stopping at each due timer or alarm
    // to run it at its own time, then runs what is due at the end.
    void advance(Clock::Duration by);
    // Runs the loop, waiting for descriptors and posted work, until `done()` holds; gives up after
    // `limit` of real time. For tests that wait on other threads or the kernel. The default is a
    // give-up, generous so a loaded machine never reaches it, never a margin a caller relies on.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::minutes{1});

    // Calls `stalled` after each callback that held the loop for `threshold` or longer on the
    // loop's clock, with how long it held it and what it was doing: the innermost work named by a
    // Doing (Doing.h) that took the threshold or longer, else the kind of callback ("a timer").
    // One handler at a time; an empty one stops the watch.
    void onStall(Clock::Duration threshold,
                 std::function<void(Clock::Duration held, std::string_view doing)> stalled);
    // Any thread. How long the callback running now has held the loop (the loop has not turned
    // since), or nothing while the loop waits or is not run.
    std::optional<Clock::Duration> heldFor() const;

    // Receives exceptions that escaped a callback. The default writes them to standard error.
    void setErrorHandler(std::function<void(std::exception_ptr)> handler);
    // Hands an error to the error handler, as if a callback had thrown it.
    void reportError(std::exception_ptr error);

private:
    friend void detail::spawnDetached(MainLoop&, std::coroutine_handle<>, detail::PromiseBase&,
                                      CancellationToken, std::function<void(std::exception_ptr)>);
    std::shared_ptr<detail::LoopCore> core_;
};

}  // namespace vexo::rt
