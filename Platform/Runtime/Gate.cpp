// A gate that tasks wait at until it opens or their time runs out.

#include "Runtime/Gate.h"

#include "Runtime/Resumption.h"

namespace vexo::rt {

namespace detail {

struct GateAwaiter::State {
    std::coroutine_handle<> waiting;  // null once resumed or abandoned

    void resume() {
        if (auto handle = std::exchange(waiting, {})) handle.resume();
    }
};

GateAwaiter::GateAwaiter(MainLoop& loop, bool open, std::vector<std::weak_ptr<State>>* waiting,
                         Clock::Duration limit)
    : loop_(&loop), open_(open), waiting_(waiting), limit_(limit) {}

GateAwaiter::GateAwaiter(GateAwaiter&& other) noexcept
    : loop_(other.loop_),
      open_(other.open_),
      waiting_(other.waiting_),
      limit_(other.limit_),
      state_(std::move(other.state_)),
      timer_(std::move(other.timer_)),
      cancel_(std::move(other.cancel_)) {}

GateAwaiter::~GateAwaiter() {
    if (state_) state_->waiting = {};
    if (timer_) timer_();
    if (cancel_) cancel_();
}

void GateAwaiter::start(std::coroutine_handle<> handle, const CancellationToken& token) {
    state_ = std::make_shared<State>(State{handle});
    std::erase_if(*waiting_, [](const std::weak_ptr<State>& weak) { return weak.expired(); });
    waiting_->push_back(state_);
    waiting_ = nullptr;  // the gate may go away during the wait
    timer_ = loop_->after(limit_, Resumption(handle, [state = state_] { state->resume(); }));
    // Cancellation may come from any thread; the wait ends on the loop's thread.
    cancel_ = token.onCancel([state = state_, poster = loop_->poster()] {
        poster.post([state] { state->resume(); });
    });
}

}  // namespace detail

Gate::Gate(MainLoop& loop) : loop_(loop) {}

Gate::~Gate() { release(); }

void Gate::open() {
    if (open_) return;
    open_ = true;
    release();
}

detail::GateAwaiter Gate::wait(Clock::Duration limit) { return detail::GateAwaiter{loop_, open_, &waiting_, limit}; }

void Gate::release() {
    for (const std::weak_ptr<detail::GateAwaiter::State>& weak : std::exchange(waiting_, {}))
        if (auto state = weak.lock()) loop_.post([state] { state->resume(); });
}

}  // namespace vexo::rt
