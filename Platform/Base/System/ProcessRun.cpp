// Running a program to its end: input fed and both outputs drained in one poll loop, bounded by a
// time-out, a processor limit, a cancellation and a short drain once the program has exited.
#include "Base/Process.h"

#include "ProcessGroupCheck.h"

#include "Base/Utf8Repair.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vexo::base {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t chunkSize = 64 * 1024;
// Reads of what is already buffered when the pipes are given up; bounds a writer that never pauses.
constexpr int finalReads = 32;

// Writing to a pipe whose reader has gone raises SIGPIPE in the writing thread. The run blocks it
// for its own thread (the child starts with an empty mask regardless) and swallows one it caused,
// so the run is safe whether or not the process ignores SIGPIPE.
class SigpipeBlock {
public:
    SigpipeBlock() {
        ::sigemptyset(&pipeOnly_);
        ::sigaddset(&pipeOnly_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
        sigset_t pending;
        ::sigpending(&pending);
        wasPending_ = ::sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlock() {
        bool wasBlocked = ::sigismember(&previous_, SIGPIPE) == 1;
        if (!wasBlocked && !wasPending_) {
            timespec zero{};
            while (::sigtimedwait(&pipeOnly_, nullptr, &zero) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
};

int millisecondsUntil(Clock::time_point deadline, Clock::time_point now) {
    if (deadline <= now) return 0;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
}

class Run {
public:
    Run(const RunRequest& request, ChildProcess& child, RunResult& result)
        : request_(request), child_(child), result_(result), buffer_(chunkSize) {}

    void go() {
        auto now = Clock::now();
        if (request_.timeout) timeoutAt_ = now + *request_.timeout;
        if (request_.processorLimit) {
            processorCheckAt_ = now;
            if (int error = ::clock_getcpuclockid(child_.pid(), &processorClock_); error != 0)
                throw std::system_error(error, std::generic_category(), "clock_getcpuclockid");
        }
        if (request_.input && request_.input->empty()) child_.close(StdStream::input);
        watchCancel_ = request_.cancel != nullptr;

        while (!step()) {
        }
        auto status = child_.wait();
        result_.status = status.code;
        result_.signal = status.signal;
    }

private:
    // One turn of the loop; true when the run is over.
    bool step() {
        auto now = Clock::now();
        if (!exited_ && !ending_ && timeoutAt_ && now >= *timeoutAt_) {
            result_.timedOut = true;
            beginEnding(now);
        }
        if (!exited_ && !ending_ && request_.processorLimit && now >= processorCheckAt_) {
            const auto left = std::chrono::nanoseconds(*request_.processorLimit) - processorTime();
            if (left <= std::chrono::nanoseconds::zero()) {
                result_.timedOut = true;
                beginEnding(now);
            } else {
                // The soonest the program can have used the rest, running on one processor all along.
                processorCheckAt_ = now + std::chrono::ceil<Clock::duration>(left);
            }
        }
        if (ending_ && !killed_ && now >= killAt_) {
            child_.signalGroup(SIGKILL);
            killed_ = true;
        }
        if (exited_ && finished(now)) return true;

        pollfd fds[5];
        int count = 0;
        int cancelAt = -1, pidAt = -1, inputAt = -1, outputAt = -1, errorAt = -1;
        if (watchCancel_) {
            cancelAt = count;
            fds[count++] = {request_.cancel->fd(), POLLIN, 0};
        }
        if (!exited_) {
            pidAt = count;
            fds[count++] = {child_.pidfd(), POLLIN, 0};
        }
        if (child_.fd(StdStream::input) >= 0) {
            inputAt = count;
            fds[count++] = {child_.fd(StdStream::input), POLLOUT, 0};
        }
        if (child_.fd(StdStream::output) >= 0) {
            outputAt = count;
            fds[count++] = {child_.fd(StdStream::output), POLLIN, 0};
        }
        if (child_.fd(StdStream::error) >= 0) {
            errorAt = count;
            fds[count++] = {child_.fd(StdStream::error), POLLIN, 0};
        }

        int rc = ::poll(fds, static_cast<nfds_t>(count), pollTimeout(now));
        if (rc < 0) {
            if (errno == EINTR) return false;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        now = Clock::now();

        if (outputAt >= 0 && fds[outputAt].revents) {
            if (readSome(StdStream::output, result_.output) && request_.stopWhen && request_.stopWhen(result_.output))
                stop(now);
        }
        if (errorAt >= 0 && fds[errorAt].revents && child_.fd(StdStream::error) >= 0)
            readSome(StdStream::error, result_.error);
        if (inputAt >= 0 && fds[inputAt].revents) writeSome();
        if (pidAt >= 0 && fds[pidAt].revents) {
            exited_ = true;
            drainUntil_ = now + request_.exitDrain;
            child_.tryWait();
            child_.close(StdStream::input);
        }
        if (cancelAt >= 0 && fds[cancelAt].revents) {
            watchCancel_ = false;
            if (!exited_ && !ending_) {
                result_.cancelled = true;
                beginEnding(now);
            } else if (exited_ && !ending_) {
                // The program has already done its work: only the drain is cut short.
                drainUntil_ = now;
            }
        }
        return false;
    }

    // Called once the program has exited: decides whether its pipes are still worth reading.
    bool finished(Clock::time_point now) {
        bool open = child_.fd(StdStream::output) >= 0 || child_.fd(StdStream::error) >= 0;
        if (!open) return true;
        // The group outlives the program while descendants remain; a leftover that still holds the
        // pipes gets the drain (or, when the run is being ended, the rest of the grace) and no more.
        bool giveUp = killed_ || (!ending_ && now >= drainUntil_) || !child_.signalGroup(0);
        if (!giveUp) return false;
        readRemaining(StdStream::output, result_.output);
        readRemaining(StdStream::error, result_.error);
        result_.outputAbandoned = child_.fd(StdStream::output) >= 0 || child_.fd(StdStream::error) >= 0;
        child_.close(StdStream::output);
        child_.close(StdStream::error);
        return true;
    }

    int pollTimeout(Clock::time_point now) const {
        std::optional<Clock::time_point> next;
        auto consider = [&](Clock::time_point at) {
            if (!next || at < *next) next = at;
        };
        if (!exited_ && !ending_ && timeoutAt_) consider(*timeoutAt_);
        if (!exited_ && !ending_ && request_.processorLimit) consider(processorCheckAt_);
        if (ending_ && !killed_) consider(killAt_);
        if (exited_) {
            if (!ending_) consider(drainUntil_);
            consider(now + processGroupCheckInterval);
        }
        return next ? millisecondsUntil(*next, now) : -1;
    }

    // The processor time the program has used so far; its clock lasts until it is reaped.
    std::chrono::nanoseconds processorTime() const {
        timespec used{};
        if (::clock_gettime(processorClock_, &used) != 0)
            throw std::system_error(errno, std::generic_category(), "clock_gettime");
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }

    void beginEnding(Clock::time_point now) {
        ending_ = true;
        killAt_ = now + request_.killGrace;
        child_.signalGroup(SIGTERM);
    }

    void stop(Clock::time_point now) {
        result_.stopped = true;
        child_.close(StdStream::output);
        child_.close(StdStream::error);
        if (!exited_ && !ending_) beginEnding(now);
    }

    // Reads one chunk; false at the end of the stream or on an error (the pipe is then closed).
    bool readSome(StdStream stream, std::vector<std::uint8_t>& into) {
        ssize_t n = ::read(child_.fd(stream), buffer_.data(), buffer_.size());
        if (n > 0) {
            into.insert(into.end(), buffer_.begin(), buffer_.begin() + n);
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
        child_.close(stream);
        return false;
    }

    void readRemaining(StdStream stream, std::vector<std::uint8_t>& into) {
        for (int i = 0; i < finalReads && child_.fd(stream) >= 0; ++i) {
            if (!readSome(stream, into)) break;
        }
    }

    void writeSome() {
        const auto& input = *request_.input;
        ssize_t n = ::write(child_.fd(StdStream::input), input.data() + written_,
                            std::min(input.size() - written_, chunkSize));
        if (n > 0) written_ += static_cast<std::size_t>(n);
        // A reader that went away (EPIPE) simply gets no more input.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written_ == input.size())
            child_.close(StdStream::input);
    }

    const RunRequest& request_;
    ChildProcess& child_;
    RunResult& result_;
    std::vector<std::uint8_t> buffer_;
    std::optional<Clock::time_point> timeoutAt_;
    clockid_t processorClock_{};
    Clock::time_point processorCheckAt_;
    Clock::time_point killAt_;
    Clock::time_point drainUntil_;
    std::size_t written_ = 0;
    bool watchCancel_ = false;
    bool exited_ = false;
    bool ending_ = false;
    bool killed_ = false;
};

}  // namespace

std::string RunResult::outputText() const { return repairUtf8(output); }

std::string RunResult::errorText() const { return repairUtf8(error); }

RunResult runProcess(const RunRequest& request) {
    RunResult result;
    if (request.cancel && request.cancel->cancelled()) {
        result.cancelled = true;
        return result;
    }
    SpawnOptions options{
        .input = request.input ? Stdio::pipe() : Stdio::nullDevice(),
        .output = request.outputTo ? Stdio::descriptor(*request.outputTo) : Stdio::pipe(),
        .error = Stdio::pipe(),
        .group = request.group,
    };
    std::optional<ChildProcess> child;
    try {
        child.emplace(spawnProcess(request.command, options));
    } catch (const SpawnError& error) {
        result.launchError = error.what();
        result.launchErrno = error.code();
        return result;
    }
    result.started = true;
    result.pid = child->pid();

    SigpipeBlock sigpipe;
    Run(request, *child, result).go();
    return result;
}

}  // namespace vexo::base
