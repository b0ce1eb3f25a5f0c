// Starting child processes: a spawn primitive on posix_spawn and a blocking run that captures output.
//
// Every child gets an argument vector (never a shell), its own process group (or session), an empty
// signal mask and default SIGPIPE/SIGTERM dispositions. The process watches its children through
// pidfds and reaps only the children it started: nothing here ignores SIGCHLD or calls waitpid(-1).
//
// `spawnProcess` hands back a `ChildProcess` for long-running children whose streams the caller
// drives itself. `runProcess` is the synchronous core for one-shot programs: it feeds the input,
// drains both output streams concurrently, honours a time-out, a limit on the program's processor
// time and a cancellation from another thread, and reports how the program ended. It blocks the
// calling thread; callers put it on a background one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::base {

// A whole environment, name to value.
using Environment = std::map<std::string, std::string>;

// A copy of this process's own environment (entries without "=" are skipped).
Environment inheritedEnvironment();

// What to start. `executable` is a path, used as it is (no PATH search; a relative path is taken
// from the folder the child starts in); it is also the child's argv[0].
struct ProcessCommand {
    std::string executable;
    std::vector<std::string> arguments;       // argv[1...]
    std::optional<std::string> directory;     // working folder; absent: this process's own
    std::optional<Environment> environment;   // the child's whole environment; absent: inherited
    bool operator==(const ProcessCommand&) const = default;
};

// Where one of the child's standard streams goes.
struct Stdio {
    enum class Kind { null, pipe, inherit, descriptor };
    Kind kind = Kind::null;
    int fd = -1;  // for `descriptor`: borrowed, duplicated into the child

    static Stdio nullDevice() { return {Kind::null, -1}; }
    static Stdio pipe() { return {Kind::pipe, -1}; }
    static Stdio inherit() { return {Kind::inherit, -1}; }
    static Stdio descriptor(int fd) { return {Kind::descriptor, fd}; }
};

enum class ProcessGroup {
    newGroup,    // a process group of its own (the default): signals to the group reach its descendants
    newSession,  // a session of its own (setsid), for children that must leave a controlling terminal
};

struct SpawnOptions {
    Stdio input = Stdio::nullDevice();
    Stdio output = Stdio::nullDevice();
    Stdio error = Stdio::nullDevice();
    ProcessGroup group = ProcessGroup::newGroup;
};

enum class StdStream { input, output, error };

// How a child ended: by itself with an exit code, or by a signal.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;
    bool operator==(const ExitStatus&) const = default;
};

// The grace between SIGTERM and SIGKILL when a child is ended.
inline constexpr std::chrono::milliseconds defaultKillGrace{2000};
// How long output is still read after the direct child has exited while something else keeps the
// pipes open (a background grandchild).
inline constexpr std::chrono::milliseconds defaultExitDrain{250};

// A launch that failed: the program is missing or not executable, the folder is missing, or the
// pipes or the pidfd could not be made.
class SpawnError : public std::runtime_error {
public:
    explicit SpawnError(int code);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// A started child, owned by value (move-only). Used by one thread at a time. The pipe ends it holds
// are non-blocking and close-on-exec. Destroying it before the child has been reaped kills the
// child's group with SIGKILL and reaps the child, so no zombie is left behind.
class ChildProcess {
public:
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const noexcept { return pid_; }
    // The process group's id (equal to pid(): every child leads a group of its own).
    pid_t processGroup() const noexcept { return pid_; }
    // Readable (POLLIN) once the child has exited; owned by this object.
    int pidfd() const noexcept { return pidfd_; }

    // This side of a stream that was set up as `Stdio::pipe()`, or -1. Owned by this object.
    int fd(StdStream stream) const noexcept;
    void close(StdStream stream) noexcept;
    // Hands this side of the pipe over; the caller closes it.
    int release(StdStream stream) noexcept;

    // Reaps the child when it has exited; never blocks.
    std::optional<ExitStatus> tryWait();
    // Blocks until the child has exited and reaps it.
    ExitStatus wait();
    // Waits at most `limit`; the status when the child exited (and was reaped) within it.
    std::optional<ExitStatus> waitFor(std::chrono::milliseconds limit);
    // The status once the child has been reaped.
    const std::optional<ExitStatus>& exitStatus() const noexcept { return status_; }

    // Sends `sig` to the child alone (through its pidfd, so never to a reused pid); false once it has
    // been reaped or the signal could not be sent.
    bool signal(int sig) noexcept;
    // Sends `sig` to the child's whole process group, which outlives the child while descendants
    // remain; false when no member is left.
    bool signalGroup(int sig) noexcept;
    // Ends the child and its group: SIGTERM to the group, then SIGKILL to the group once `grace` has
    // passed and the child or any other member is still there; returns once the child has been reaped.
    ExitStatus terminate(std::chrono::milliseconds grace = defaultKillGrace);

private:
    friend ChildProcess spawnProcess(const ProcessCommand&, const SpawnOptions&);
    ChildProcess() = default;
    void reset() noexcept;

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdio_[3] = {-1, -1, -1};
    std::optional<ExitStatus> status_;
};

// Starts `command`. Throws `SpawnError` when it cannot be started.
ChildProcess spawnProcess(const ProcessCommand& command, const SpawnOptions& options = {});

// A cancellation for runs: cancel() may be called from any thread, any number of times; every run
// given this object ends its process group (SIGTERM, then SIGKILL after the run's grace). A run that
// has not launched yet when it is cancelled launches nothing. Once cancelled it stays cancelled.
class ProcessCancel {
public:
    ProcessCancel();  // throws std::system_error when no eventfd can be made
    ~ProcessCancel();
    ProcessCancel(const ProcessCancel&) = delete;
    ProcessCancel& operator=(const ProcessCancel&) = delete;

    void cancel() noexcept;
    bool cancelled() const noexcept;
    // Readable (POLLIN) once cancelled.
    int fd() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

struct RunRequest {
    ProcessCommand command;
    // Written to standard input, which is then closed (an empty value closes it at once);
    // absent: standard input is the null device.
    std::optional<std::vector<std::uint8_t>> input;
    // Standard output goes straight to this descriptor (borrowed) instead of being captured, for
    // output too large to hold; `stopWhen` is then never asked.
    std::optional<int> outputTo;
    // Measured from the launch; when it passes, the group is ended and the result says timedOut.
    std::optional<std::chrono::milliseconds> timeout;
    // The processor time (user and system) the program may use, on its own clock, its children not
    // counted; when it is used up, the group is ended and the result says timedOut. It counts the
    // program's work alone: a busy machine that keeps the program waiting does not bring it nearer.
    std::optional<std::chrono::milliseconds> processorLimit;
    // A session of its own for a program that must not reach a terminal of ours (an ssh or gpg that
    // would ask there); ending the run still ends the whole group.
    ProcessGroup group = ProcessGroup::newGroup;
    std::chrono::milliseconds killGrace = defaultKillGrace;
    std::chrono::milliseconds exitDrain = defaultExitDrain;
    std::shared_ptr<ProcessCancel> cancel;
    // Asked after each arrival on standard output, with everything read from it so far; true stops
    // reading both streams (later output is dropped) and ends the group. The result says stopped.
    std::function<bool(std::span<const std::uint8_t> output)> stopWhen;
};

struct RunResult {
    bool started = false;                     // the program was launched
    std::optional<std::string> launchError;   // why it was not (the system's error text)
    int launchErrno = 0;
    pid_t pid = -1;                           // the pid it had (reaped by now)
    std::optional<int> status;                // exit code, when it exited by itself
    std::optional<int> signal;                // the signal that ended it
    std::vector<std::uint8_t> output;         // standard output, raw
    std::vector<std::uint8_t> error;          // standard error, raw
    bool timedOut = false;                    // the time-out or the processor limit passed
    bool cancelled = false;                   // by the ProcessCancel (before or after the launch)
    bool stopped = false;                     // by stopWhen
    bool outputAbandoned = false;             // the child exited but its pipes stayed open; reading stopped

    // The captured streams as UTF-8, each invalid sequence replaced by U+FFFD.
    std::string outputText() const;
    std::string errorText() const;
};

// Runs `request` to its end. Never throws for the program's own failures: a launch error, a
// time-out and a cancellation are reported in the result.
RunResult runProcess(const RunRequest& request);

}  // namespace vexo::base
