#pragma once

// `co_await sleep(loop, duration)` inside a Task: waits on the loop's clock (so a manual clock in
// tests moves it). Cancelling the task's token ends the wait at once with CancelledError.

#include "Runtime/Clock.h"
#include "Runtime/Off.h"
#include "Runtime/Task.h"

#include <coroutine>
#include <memory>

namespace vexo::rt {

namespace detail {

class SleepAwaiter {
public:
    SleepAwaiter(MainLoop& loop, Clock::Duration duration);
    SleepAwaiter(SleepAwaiter&& other) noexcept;
    SleepAwaiter& operator=(SleepAwaiter&&) = delete;
    ~SleepAwaiter();

    bool await_ready() const noexcept { return duration_ <= Clock::Duration::zero(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        static_assert(std::is_base_of_v<PromiseBase, P>, "sleep is awaited inside a Task");
        start(handle, handle.promise().context.token);
    }
    void await_resume() const noexcept {}

    struct State;

private:
    void start(std::coroutine_handle<> handle, const CancellationToken& token);

    MainLoop* loop_;
    Clock::Duration duration_;
    std::shared_ptr<State> state_;
    Off timer_;
    Off cancel_;
};

}  // namespace detail

detail::SleepAwaiter sleep(MainLoop& loop, Clock::Duration duration);

}  // namespace vexo::rt
