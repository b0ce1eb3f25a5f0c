// Waiting inside a task on the loop's clock, ended early by cancellation.

#include "Runtime/Sleep.h"

#include "Runtime/Resumption.h"

namespace vexo::rt {

namespace detail {

struct SleepAwaiter::State {
    std::coroutine_handle<> waiting;  // null once resumed or abandoned

    void resume() {
        if (auto handle = std::exchange(waiting, {})) handle.resume();
    }
};

SleepAwaiter::SleepAwaiter(MainLoop& loop, Clock::Duration duration)
    : loop_(&loop), duration_(duration) {}

SleepAwaiter::SleepAwaiter(SleepAwaiter&& other) noexcept
    : loop_(other.loop_),
      duration_(other.duration_),
      state_(std::move(other.state_)),
      timer_(std::move(other.timer_)),
      cancel_(std::move(other.cancel_)) {}

SleepAwaiter::~SleepAwaiter() {
    if (state_) state_->waiting = {};
    if (timer_) timer_();
    if (cancel_) cancel_();
}

void SleepAwaiter::start(std::coroutine_handle<> handle, const CancellationToken& token) {
    state_ = std::make_shared<State>(State{handle});
    timer_ = loop_->after(duration_, Resumption(handle, [state = state_] { state->resume(); }));
    // Cancellation may come from any thread; the wait ends on the loop's thread.
    cancel_ = token.onCancel([state = state_, poster = loop_->poster()] {
        poster.post([state] { state->resume(); });
    });
}

}  // namespace detail

detail::SleepAwaiter sleep(MainLoop& loop, Clock::Duration duration) {
    return detail::SleepAwaiter{loop, duration};
}

}  // namespace vexo::rt
