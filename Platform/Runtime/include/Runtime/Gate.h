#pragma once

// A one-way gate for tasks: `co_await gate.wait(limit)` goes straight on once the gate is open;
// before that the task waits until the gate opens or `limit` passes on the loop's clock, whichever
// comes first (so a manual clock in tests moves it). Opening the gate, or destroying it, lets every
// waiting task go on, on a later turn of the loop; cancelling a waiting task ends its wait at once
// with CancelledError. Owned by value by whatever opens it; main thread only.
//
//     rt::Gate ready{loop};
//     ...
//     co_await ready.wait(10s);  // in a task
//     if (!ready.isOpen()) ...   // ran out of time (only while the gate still exists)

#include "Runtime/Clock.h"
#include "Runtime/Off.h"
#include "Runtime/Task.h"

#include <coroutine>
#include <memory>
#include <vector>

namespace vexo::rt {

namespace detail {

class GateAwaiter {
public:
    struct State;

    GateAwaiter(MainLoop& loop, bool open, std::vector<std::weak_ptr<State>>* waiting, Clock::Duration limit);
    GateAwaiter(GateAwaiter&& other) noexcept;
    GateAwaiter& operator=(GateAwaiter&&) = delete;
    ~GateAwaiter();

    bool await_ready() const noexcept { return open_ || limit_ <= Clock::Duration::zero(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        static_assert(std::is_base_of_v<PromiseBase, P>, "a gate is awaited inside a Task");
        start(handle, handle.promise().context.token);
    }
    void await_resume() const noexcept {}

private:
    void start(std::coroutine_handle<> handle, const CancellationToken& token);

    MainLoop* loop_;
    bool open_;
    std::vector<std::weak_ptr<State>>* waiting_;
    Clock::Duration limit_;
    std::shared_ptr<State> state_;
    Off timer_;
    Off cancel_;
};

}  // namespace detail

class Gate {
public:
    explicit Gate(MainLoop& loop);
    // Lets the tasks still waiting go on.
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    bool isOpen() const { return open_; }
    // Opens the gate for good; waiting tasks go on, on a later turn of the loop.
    void open();
    // Awaited inside a task: waits at most `limit` for the gate to open. The gate must exist when
    // the wait begins; it may go away during it.
    detail::GateAwaiter wait(Clock::Duration limit);

private:
    void release();

    MainLoop& loop_;
    bool open_ = false;
    std::vector<std::weak_ptr<detail::GateAwaiter::State>> waiting_;
};

}  // namespace vexo::rt
