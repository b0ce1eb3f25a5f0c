// The process runner behind PluginScope::run, and programs started to be waited on.

#include "Kit/Process.h"

#include "Kit/PluginScope.h"

#include "ProcessThreads.h"

#include "Base/TextCase.h"

#include "Runtime/Background.h"
#include "Runtime/Executor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <coroutine>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace vexo {

namespace {

// Runs one run's blocking work on a thread of its own, so long programs never hold the shared
// pool's threads; the way out of the process cancels the run and joins the thread.
class ThreadOfRun final : public rt::Executor {
public:
    explicit ThreadOfRun(std::shared_ptr<base::ProcessCancel> cancel) : cancel_(std::move(cancel)) {}
    void execute(std::function<void()> work) override {
        detail::ProcessThreads::shared().start(std::move(work), [cancel = cancel_] { cancel->cancel(); });
    }

private:
    std::shared_ptr<base::ProcessCancel> cancel_;
};

base::RunRequest toRunRequest(const ProcessRequest& request) {
    // Starts from this process's own environment, which the request's entries then add to or
    // override.
    base::Environment environment = base::inheritedEnvironment();
    base::ProcessCommand command;
    if (const auto* executable = std::get_if<ProcessRequest::Executable>(&request.program)) {
        command.executable = executable->file.filePath();
        command.arguments = executable->arguments;
    } else {
        command.executable = loginShell();
        // The command text is a single argument, so quotes, pipes and variables in it are for the
        // shell to interpret.
        command.arguments = {"-l", "-c", std::get<ProcessRequest::Shell>(request.program).command};
        environment.erase("PATH");  // the login shell sets its own
    }
    // Comes after the PATH removal, so a PATH given in the request reaches the shell too.
    for (const auto& [name, value] : request.environment) environment.insert_or_assign(name, value);
    command.environment = std::move(environment);
    if (request.directory) command.directory = request.directory->filePath();

    base::RunRequest run;
    run.command = std::move(command);
    run.input = request.input;
    run.group = request.group;
    if (request.timeout) {
        // NaN is tested first because std::clamp would pass it through to llround. A timeout of
        // 2.5 becomes 2500 ms and -3 becomes 0; the cap of 1e9 seconds is 1e12 ms, well within 64
        // bits.
        double seconds = std::isnan(*request.timeout) ? 0 : std::clamp(*request.timeout, 0.0, 1e9);
        run.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000)));
    }
    return run;
}

// Takes the cancellation callback off again when the coroutine's body is left, by return or by
// exception. It only refers to the Off, so that must be declared before it and outlive it.
struct StopOnExit {
    Off& off;
    ~StopOnExit() {
        if (off) off();
    }
};

// Uninterruptible: a cancelled caller's run stops its program and still ends with the result, so
// `run` never throws.
rt::Task<ProcessResult> runJob(base::RunRequest run) {
    rt::CancellationToken token = co_await rt::currentToken();
    // Captures its own pointer to the canceller, since `run` is moved into the blocking lambda
    // further down.
    Off stopWatching = token.onCancel([cancel = run.cancel] { cancel->cancel(); });
    StopOnExit stop{stopWatching};
    // Reads run.cancel, so it must stay above the line that moves `run` away.
    ThreadOfRun thread(run.cancel);
    // A named local: GCC 12 mishandles a lambda with init-captures made inside the co_await operand.
    auto blocking = [run = std::move(run)] { return base::runProcess(run); };
    base::RunResult result = co_await rt::background(thread, std::move(blocking));
    co_return ProcessResult::from(result);
}

// Gives a launch failure the shape of a finished run, so the caller finds the reason in
// launchError instead of catching an exception.
rt::Task<ProcessResult> notStarted(std::string reason) {
    ProcessResult result;
    result.launchError = std::move(reason);
    co_return result;
}

}  // namespace

// Lets /usr/bin/env look the name up on PATH: command("git", {"status"}) runs `/usr/bin/env git
// status`. No shell is involved, so spaces and wildcards in the arguments arrive unchanged.
ProcessRequest ProcessRequest::command(const std::string& name, const std::vector<std::string>& arguments,
                                       std::optional<URL> in) {
    std::vector<std::string> words{name};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ProcessRequest request;
    request.program = Executable{URL::fileURL("/usr/bin/env"), std::move(words)};
    request.directory = std::move(in);
    return request;
}

// All of the output comes before all of the error text, whatever order the program wrote them in,
// and no separator is put between them.
std::string ProcessResult::combined() const { return std::string(base::trimWhitespace(output + error)); }

ProcessResult ProcessResult::from(const base::RunResult& run) {
    ProcessResult result;
    // A run that never started carries only launchError; the other fields keep their defaults. A
    // cancellation takes precedence over any launch error the run recorded.
    if (!run.started) {
        result.launchError = run.cancelled ? "Cancelled" : run.launchError.value_or("The program could not start.");
        return result;
    }
    if (run.status) result.status = static_cast<std::int32_t>(*run.status);
    result.output = run.outputText();
    result.error = run.errorText();
    result.timedOut = run.timedOut;
    return result;
}

// Blocks until the threads are joined, so it must not be called from one of them: that thread
// would wait for its own end.
void shutdownProcessThreads() { detail::ProcessThreads::shared().shutdown(); }

// An unset and an empty SHELL are treated alike. Bash is chosen only if it can be executed;
// /bin/sh is the last resort and is not checked.
std::string loginShell() {
    if (const char* shell = std::getenv("SHELL"); shell && shell[0] != '\0') return shell;
    return access("/bin/bash", X_OK) == 0 ? "/bin/bash" : "/bin/sh";
}

// An ordinary function rather than a coroutine, so the disposal hook is registered and the
// environment is read during the call itself, not when the task is awaited.
rt::Task<ProcessResult> PluginScope::run(ProcessRequest request) {
    std::shared_ptr<base::ProcessCancel> cancel;
    try {
        // Creating the canceller can fail with a system error; that is reported as a launch
        // failure like any other.
        cancel = std::make_shared<base::ProcessCancel>();
    } catch (const std::system_error& error) {
        return notStarted(error.what()).uninterruptible();
    }
    // Held weakly: a finished run releases its cancellation (and its descriptor) at once.
    onDispose([weak = std::weak_ptr<base::ProcessCancel>(cancel)] {
        if (auto live = weak.lock()) live->cancel();
    });
    base::RunRequest run = toRunRequest(request);
    // Hands over the last strong reference held here; from now on the run alone keeps the
    // canceller alive.
    run.cancel = std::move(cancel);
    return runJob(std::move(run)).uninterruptible();
}

// Programs started to be waited on.

struct ProcessExit::State {
    // Copied into both the waiters list and the cancellation callback. The copies share `resumed`,
    // because a coroutine handle may be resumed only once per suspension.
    struct Waiter {
        rt::Poster poster;
        std::coroutine_handle<> handle;
        std::shared_ptr<std::atomic<bool>> resumed;
    };

    ~State() {
        if (pidfd >= 0) ::close(pidfd);
    }

    // Resumes the waiter once, whichever of its end and its cancellation comes first.
    static void resume(const Waiter& waiter) {
        // exchange returns the previous value, so the first caller sees false and posts, and a
        // later one sees true and does nothing. Posting keeps the coroutine off the reaping or
        // cancelling thread.
        if (!waiter.resumed->exchange(true)) waiter.poster.post([handle = waiter.handle] { handle.resume(); });
    }

    std::mutex mutex;
    std::condition_variable ended;
    // Empty until the reaping thread records the end; never cleared afterwards.
    std::optional<base::ExitStatus> status;
    std::vector<Waiter> waiters;
    int pidfd = -1;  // a duplicate, for signals that can never reach another process
};

namespace {

// Suspends a coroutine on a ProcessExit::State. The waiter it registers can be woken by the
// reaping thread or by the token's cancellation, and the resumption goes through the poster.
class ExitAwaiter {
public:
    ExitAwaiter(std::shared_ptr<ProcessExit::State> state, rt::Poster poster, rt::CancellationToken token)
        : state_(std::move(state)), poster_(std::move(poster)), token_(std::move(token)) {}

    bool await_ready() {
        std::lock_guard lock(state_->mutex);
        return state_->status.has_value();
    }
    bool await_suspend(std::coroutine_handle<> handle) {
        ProcessExit::State::Waiter waiter{poster_, handle, std::make_shared<std::atomic<bool>>(false)};
        {
            std::lock_guard lock(state_->mutex);
            // Checked again because the program may end after await_ready. Check and registration
            // share one lock: otherwise the waiter could join the list after the reaper had
            // emptied it, and the end would not wake it. Returning false continues the coroutine
            // at once.
            if (state_->status) return false;
            state_->waiters.push_back(waiter);
        }
        stopWaiting_ = token_.onCancel([waiter] { ProcessExit::State::resume(waiter); });
        return true;
    }
    void await_resume() {
        // Drops the cancellation callback, which is no longer needed once the coroutine has
        // resumed.
        if (stopWaiting_) std::exchange(stopWaiting_, nullptr)();
    }

private:
    std::shared_ptr<ProcessExit::State> state_;
    rt::Poster poster_;
    rt::CancellationToken token_;
    Off stopWaiting_;
};

rt::Task<base::ExitStatus> awaitExit(std::shared_ptr<ProcessExit::State> state) {
    rt::MainLoop& loop = co_await rt::currentLoop();
    rt::CancellationToken token = co_await rt::currentToken();
    ExitAwaiter exit(state, loop.poster(), token);
    co_await exit;
    std::lock_guard lock(state->mutex);
    co_return *state->status;
}

}  // namespace

ProcessExit::~ProcessExit() = default;

// The predicate covers an end recorded before the call as well as spurious wakeups. The status is
// stored only after the termination handler returns, so calling this from that handler would block
// forever.
void ProcessExit::wait() {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [&] { return state_->status.has_value(); });
}

// Returns whether the end was recorded in time. Zero, a negative number and NaN all just test the
// present state; the cap of 1e9 seconds is 1e18 nanoseconds, which still fits 64 bits.
bool ProcessExit::wait(double timeout) {
    std::unique_lock lock(state_->mutex);
    auto limit = std::chrono::duration<double>(std::isnan(timeout) ? 0 : std::clamp(timeout, 0.0, 1e9));
    return state_->ended.wait_for(lock, limit, [&] { return state_->status.has_value(); });
}

// Stays empty while the termination handler is running, although the program has already ended by
// then.
std::optional<base::ExitStatus> ProcessExit::status() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

rt::Task<base::ExitStatus> ProcessExit::exited() { return awaitExit(state_); }

// Returns false once the end is recorded, when there is no descriptor, or when the kernel refuses
// the signal. The lock keeps the status from changing between the check and the send.
bool ProcessExit::signal(int sig) {
    std::lock_guard lock(state_->mutex);
    if (state_->status || state_->pidfd < 0) return false;
    return ::syscall(SYS_pidfd_send_signal, state_->pidfd, sig, nullptr, 0) == 0;
}

// Spawns the program, hands its streams to the caller and leaves the waiting to a thread of its
// own. An exception from spawnProcess reaches the caller before any thread is started.
StartedProcess startProcess(const base::ProcessCommand& command, const base::SpawnOptions& options,
                            std::function<void(const base::ExitStatus&)> terminationHandler) {
    base::ChildProcess child = base::spawnProcess(command, options);
    auto state = std::make_shared<ProcessExit::State>();
    // The state needs its own descriptor because the child object moves to the reaping thread.
    // Close-on-exec keeps it out of programs started later; a failed duplication leaves -1, which
    // the signalling code checks for.
    state->pidfd = ::fcntl(child.pidfd(), F_DUPFD_CLOEXEC, 0);

    StartedProcess started;
    started.exit = std::make_shared<ProcessExit>(state, child.pid());
    // The streams are taken before `child` is moved into the reaping lambda below.
    started.input = child.release(base::StdStream::input);
    started.output = child.release(base::StdStream::output);
    started.error = child.release(base::StdStream::error);

    // Stopped on the way out of the process: the program is killed, so that the wait ends.
    auto stop = [state] {
        // This may be called after the program has ended, so the recorded status is checked before
        // anything is sent.
        std::lock_guard lock(state->mutex);
        if (!state->status && state->pidfd >= 0) ::syscall(SYS_pidfd_send_signal, state->pidfd, SIGKILL, nullptr, 0);
    };
    // std::function needs a copyable callable; holding the child through a shared pointer keeps
    // the lambda copyable.
    auto reap = [state, child = std::make_shared<base::ChildProcess>(std::move(child)),
                 handler = std::move(terminationHandler)] {
        base::ExitStatus status = child->wait();
        if (handler) {
            try {
                handler(status);
            } catch (...) {
                // A handler's failure must not keep the waiters waiting.
            }
        }
        std::vector<ProcessExit::State::Waiter> waiters;
        {
            std::lock_guard lock(state->mutex);
            // Storing the status and taking the waiters under one lock pairs with await_suspend: a
            // coroutine is either in the list taken here or sees the status and does not suspend.
            state->status = status;
            waiters = std::move(state->waiters);
        }
        state->ended.notify_all();
        for (const auto& waiter : waiters) ProcessExit::State::resume(waiter);
    };
    // After shutdown, start runs `stop` and then `reap` on this thread, so the program is killed
    // and reaped and the handler has run before startProcess returns.
    detail::ProcessThreads::shared().start(std::move(reap), std::move(stop));
    return started;
}

}  // namespace vexo
