#pragma once

// `co_await background(fn)` inside a Task: runs the blocking call `fn()` on a thread pool (or a
// given executor such as a SerialQueue) and resumes the task on its main loop with the call's
// value, or rethrows the call's exception there. The call itself cannot be interrupted: when the
// task is cancelled meanwhile, it resumes once the call returns and throws CancelledError; when the
// executor cancels the call before it starts (a pool shut down), the task resumes with
// CancelledError too. Values the call needs are captured by value, as the call runs on another
// thread.

#include "Runtime/Executor.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Resumption.h"
#include "Runtime/Task.h"
#include "Runtime/ThreadPool.h"

#include <condition_variable>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vexo::rt {

namespace detail {

template <class R>
struct BackgroundState {
    using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;  // the waiting frame was destroyed
    std::optional<Stored> value;
    std::exception_ptr error;
};

// The call as the executor holds it. Run, it keeps the call's value or exception; destroyed
// without running (its executor cancelled it), it keeps CancelledError. Either way the waiting
// task resumes on its loop.
template <class R, class F>
class BackgroundJob {
public:
    BackgroundJob(std::shared_ptr<BackgroundState<R>> state, std::shared_ptr<F> fn, Poster poster,
                  std::coroutine_handle<> resume)
        : state_(std::move(state)), fn_(std::move(fn)), poster_(std::move(poster)),
          // Made here on the loop's thread while the frame is suspended: by the time the call
          // finishes on another thread the frame may already be gone.
          resumption_(resume, [state = state_, resume] {
              bool proceed;
              {
                  std::lock_guard lock(state->mutex);
                  proceed = !state->abandoned;
              }
              if (proceed) resume.resume();
          }) {}
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() {
        if (!ran_) finish(std::nullopt, std::make_exception_ptr(CancelledError()));
    }

    void run() {
        ran_ = true;
        std::optional<typename BackgroundState<R>::Stored> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<R>) {
                (*fn_)();
                value.emplace();
            } else {
                value.emplace((*fn_)());
            }
        } catch (...) {
            error = std::current_exception();
        }
        finish(std::move(value), error);
    }

private:
    void finish(std::optional<typename BackgroundState<R>::Stored> value, std::exception_ptr error) {
        {
            std::lock_guard lock(state_->mutex);
            state_->value = std::move(value);
            state_->error = error;
            state_->done = true;
        }
        state_->finished.notify_all();
        poster_.post(resumption_);
    }

    std::shared_ptr<BackgroundState<R>> state_;
    std::shared_ptr<F> fn_;
    Poster poster_;
    Resumption resumption_;
    bool ran_ = false;
};

template <class R, class F>
class BackgroundAwaiter {
public:
    BackgroundAwaiter(Executor& executor, F fn)
        : executor_(&executor), fn_(std::make_shared<F>(std::move(fn))) {}
    BackgroundAwaiter(BackgroundAwaiter&& other) noexcept
        : executor_(other.executor_),
          fn_(std::move(other.fn_)),
          state_(std::exchange(other.state_, {})) {}
    BackgroundAwaiter& operator=(BackgroundAwaiter&&) = delete;

    // A frame destroyed while the call runs (its loop went away) waits for the call, so the call
    // never outlives what it may refer to.
    ~BackgroundAwaiter() {
        if (!state_) return;
        std::unique_lock lock(state_->mutex);
        state_->finished.wait(lock, [&] { return state_->done; });
        state_->abandoned = true;
    }

    bool await_ready() const noexcept { return false; }

    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        static_assert(std::is_base_of_v<PromiseBase, P>, "background is awaited inside a Task");
        MainLoop* loop = handle.promise().context.loop;
        assert(loop && "background needs a task started on a main loop");
        state_ = std::make_shared<BackgroundState<R>>();
        auto job = std::make_shared<BackgroundJob<R, F>>(state_, fn_, loop->poster(), handle);
        executor_->execute([job] { job->run(); });
    }

    R await_resume() {
        std::lock_guard lock(state_->mutex);
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<R>) return std::move(*state_->value);
    }

private:
    Executor* executor_;
    std::shared_ptr<F> fn_;
    std::shared_ptr<BackgroundState<R>> state_;
};

}  // namespace detail

template <class F>
auto background(Executor& executor, F fn) {
    using R = std::invoke_result_t<F&>;
    return detail::BackgroundAwaiter<R, F>{executor, std::move(fn)};
}

template <class F>
auto background(F fn) {
    return background(ThreadPool::shared(), std::move(fn));
}

}  // namespace vexo::rt
