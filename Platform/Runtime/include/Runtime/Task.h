#pragma once

// `Task<T>`: an asynchronous operation that gives a T or fails with an exception, written as a
// C++20 coroutine. Tasks are lazy: a task runs only when awaited by another task or started with
// `spawn`. They run on the main loop's thread and resume there after every suspension.
//
// Cancellation is cooperative: every task carries the token it was spawned with (an awaited task
// inherits its parent's). Once the token is cancelled, the task throws CancelledError at its next
// `co_await` (before suspending, or on resuming if it was suspended), so its RAII clean-ups run as
// the error unwinds. Code between suspension points is never interrupted.
//
// A task made `uninterruptible()` is the exception: an operation that "cannot fail" reacts to the
// cancellation itself (it reads the token with `currentToken()`) and still gives its value. Its own
// awaits never throw CancelledError, and the task that awaits it receives the value even when both
// share a cancelled token; that awaiting task stops at its next await as usual.
//
// Coroutines take their parameters by value; never keep a task made by a temporary lambda.
//
// The operand of a `co_await` makes no class-type temporaries (a lambda, a string from a literal,
// a braced list, a value returned by a call): GCC 12 destroys some of them twice. Name them first,
// or make the task in a statement of its own and `co_await std::move(task)`.
//
//     Task<int> countLines(std::string path) {
//         auto read = [path] { return base::readTextFile(path); };
//         std::string text = co_await background(std::move(read));
//         co_return static_cast<int>(std::ranges::count(text, '\n'));
//     }
//     spawn(loop, countLines("notes.md"), scopeSource.token(), [](std::exception_ptr) {});

#include "Runtime/Cancellation.h"
#include "Runtime/MainLoop.h"

#include <cassert>
#include <chrono>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vexo::rt {

template <class T = void> class Task;

// Receives a spawned task's end: null after success, otherwise its exception (CancelledError when
// it was cancelled, also when it was cancelled before it started).
using TaskCompletion = std::function<void(std::exception_ptr)>;

// Starts `task` on the next turn of `loop`, with `token` for cancellation. If the token is
// cancelled by then, the task's body never runs. The value of a Task<T> is dropped. Without
// `onDone`, errors other than CancelledError go to the loop's error handler; an exception thrown
// by `onDone` goes there too. Nothing escapes into the loop.
template <class T>
void spawn(MainLoop& loop, Task<T> task, CancellationToken token = {}, TaskCompletion onDone = {});

namespace detail {

struct TaskContext {
    MainLoop* loop = nullptr;
    CancellationToken token;
};

// Awaitables that read the task's context rather than wait; cancellation does not stop them.
struct ContextAwaitable {};

template <class A>
decltype(auto) awaiterOf(A&& awaitable) {
    if constexpr (requires { std::forward<A>(awaitable).operator co_await(); })
        return std::forward<A>(awaitable).operator co_await();
    else
        return std::forward<A>(awaitable);
}

// Wraps every awaiter in a task so that each `co_await` is a cancellation point.
template <class Awaiter>
class CancellableAwaiter {
public:
    template <class U>
    CancellableAwaiter(U&& inner, const CancellationToken* token)
        : inner_(std::forward<U>(inner)), token_(token) {}

    bool await_ready() {
        if (token_->isCancelled() && !keepsResult()) {
            skipped_ = true;
            return true;
        }
        return inner_.await_ready();
    }
    template <class P>
    decltype(auto) await_suspend(std::coroutine_handle<P> handle) {
        return inner_.await_suspend(handle);
    }
    decltype(auto) await_resume() {
        if (skipped_ || (token_->isCancelled() && !keepsResult())) throw CancelledError();
        return inner_.await_resume();
    }

private:
    // An uninterruptible task hands its value over whatever the token says.
    bool keepsResult() const {
        if constexpr (requires(const std::remove_reference_t<Awaiter>& awaiter) { awaiter.keepsResult(); })
            return inner_.keepsResult();
        else
            return false;
    }

    Awaiter inner_;
    const CancellationToken* token_;
    bool skipped_ = false;
};

// The token an uninterruptible task's own awaits see: never cancelled.
inline const CancellationToken& neverCancelled() {
    static const CancellationToken token;
    return token;
}

class PromiseBase {
public:
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) noexcept {
            PromiseBase& promise = handle.promise();
            if (promise.continuation) return promise.continuation;
            if (promise.onFinish) {
                auto finish = std::move(promise.onFinish);
                finish();  // may destroy the frame; nothing here touches it afterwards
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    template <class A>
    decltype(auto) await_transform(A&& awaitable) {
        if constexpr (std::is_base_of_v<ContextAwaitable, std::remove_cvref_t<A>>) {
            return std::forward<A>(awaitable);
        } else {
            using Aw = decltype(awaiterOf(std::forward<A>(awaitable)));
            using Stored = std::conditional_t<std::is_lvalue_reference_v<Aw>, Aw,
                                              std::remove_cvref_t<Aw>>;
            return CancellableAwaiter<Stored>{awaiterOf(std::forward<A>(awaitable)),
                                              uninterruptible ? &neverCancelled() : &context.token};
        }
    }

    TaskContext context;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    // Set for a spawned task: runs at its end in place of resuming a parent.
    std::function<void()> onFinish;
    // Cancellation does not interrupt its awaits, nor the await of the task itself.
    bool uninterruptible = false;
};

template <class T>
class ResultPromise : public PromiseBase {
public:
    template <class U>
        requires std::convertible_to<U&&, T>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    T takeResult() {
        if (error) std::rethrow_exception(error);
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class ResultPromise<void> : public PromiseBase {
public:
    void return_void() noexcept {}
    void takeResult() {
        if (error) std::rethrow_exception(error);
    }
};

struct CurrentTokenAwaitable : ContextAwaitable {
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) noexcept {
        static_assert(std::is_base_of_v<PromiseBase, P>, "only inside a Task");
        token = handle.promise().context.token;
        return false;
    }
    CancellationToken await_resume() { return std::move(token); }
    CancellationToken token;
};

struct CurrentLoopAwaitable : ContextAwaitable {
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) noexcept {
        static_assert(std::is_base_of_v<PromiseBase, P>, "only inside a Task");
        loop = handle.promise().context.loop;
        return false;
    }
    MainLoop& await_resume() { return *loop; }
    MainLoop* loop = nullptr;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::ResultPromise<T> {
        Task get_return_object() {
            return Task{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    class Awaiter {
    public:
        Awaiter(Handle handle, Task owned) : handle_(handle), owned_(std::move(owned)) {}

        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            static_assert(std::is_base_of_v<detail::PromiseBase, P>,
                          "a Task is awaited only inside another Task");
            promise_type& child = handle_.promise();
            child.context = parent.promise().context;
            child.continuation = parent;
            return handle_;
        }
        T await_resume() { return handle_.promise().takeResult(); }
        bool keepsResult() const { return handle_.promise().uninterruptible; }

    private:
        Handle handle_;
        Task owned_;  // empty when awaiting a task the caller keeps
    };

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Destroys a task that has not run or has finished; a task that never ran runs nothing.
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }

    // Makes the task run to its end and give its value even when its token is cancelled (see the
    // top of this file). A task spawned with an already cancelled token still never starts.
    Task uninterruptible() && {
        assert(handle_ && "uninterruptible of an empty Task");
        handle_.promise().uninterruptible = true;
        return std::move(*this);
    }

    Awaiter operator co_await() && {
        assert(handle_ && !handle_.done() && "a Task is awaited once");
        Handle handle = handle_;
        return Awaiter{handle, std::move(*this)};
    }
    Awaiter operator co_await() & {
        assert(handle_ && !handle_.done() && "a Task is awaited once");
        return Awaiter{handle_, Task{}};
    }

private:
    template <class U>
    friend void spawn(MainLoop&, Task<U>, CancellationToken, TaskCompletion);

    explicit Task(Handle handle) : handle_(handle) {}
    Handle release() { return std::exchange(handle_, {}); }

    Handle handle_;
};

template <class T>
void spawn(MainLoop& loop, Task<T> task, CancellationToken token, TaskCompletion onDone) {
    assert(task.valid() && "spawn of an empty Task");
    auto handle = task.release();
    detail::spawnDetached(loop, handle, handle.promise(), std::move(token), std::move(onDone));
}

// Inside a task: `co_await currentToken()` gives the task's token (to hand to callbacks that
// should stop with it); `co_await currentLoop()` gives its loop; `co_await cancellationPoint()`
// throws CancelledError when the task is cancelled and otherwise goes straight on.
inline detail::CurrentTokenAwaitable currentToken() { return {}; }
inline detail::CurrentLoopAwaitable currentLoop() { return {}; }
inline std::suspend_never cancellationPoint() { return {}; }

// For tests: spawns `task` and runs the loop (MainLoop::runUntil) until it ends, then returns its
// value or throws its error. Throws std::runtime_error if it has not ended within `limit`, a
// give-up as generous as runUntil's.
template <class T>
T runToCompletionForTesting(MainLoop& loop, Task<T> task,
                            std::chrono::milliseconds limit = std::chrono::minutes{1}) {
    struct Outcome {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    auto outcome = std::make_shared<Outcome>();
    auto wrapper = [](Task<T> inner, std::shared_ptr<Outcome> out) -> Task<void> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(inner);
            out->value.emplace(true);
        } else {
            out->value.emplace(co_await std::move(inner));
        }
    };
    spawn(loop, wrapper(std::move(task), outcome), {}, [outcome](std::exception_ptr error) {
        outcome->done = true;
        outcome->error = error;
    });
    if (!loop.runUntil([&] { return outcome->done; }, limit))
        throw std::runtime_error("task did not finish in time");
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace vexo::rt
