// Catching termination signals through a self-pipe, and the engine's exit on one.

#include "Server/Signals.h"

#include "Log.h"
#include "Server/Server.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vexo::engine {

namespace {

// The pipe's write end, or -1 when there is none. It is global because a signal handler gets no
// argument of ours, and atomic because the handler can interrupt any point of the program.
std::atomic<int> signalPipe{-1};

void onSignal(int signal, siginfo_t* info, void*) {
    // The interrupted code may be about to read errno after a failed call, so the handler must
    // leave it as it found it.
    const int saved = errno;
    // A code of 0 or below means a process sent the signal, as with kill; only then is `si_pid` a
    // sender. Otherwise 0 is recorded.
    const std::int32_t record[2] = {signal, info && info->si_code <= 0 ? info->si_pid : 0};
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const ssize_t n = ::write(fd, record, sizeof record);
        (void)n;  // a full pipe already holds a signal that ends the engine
    }
    errno = saved;
}

}  // namespace

SignalPipe catchSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    // Stored before the handlers are installed, so that the first signal caught already has a pipe
    // to go to.
    signalPipe.store(ends[1]);
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGQUIT}) ::sigaction(signal, &action, nullptr);
    return {ends[0], ends[1]};
}

void stopCatchingSignals(int write) {
    int expected = write;
    // Clears the pipe only if it is still this one; a pipe stored by a later `catchSignals` stays
    // in use.
    signalPipe.compare_exchange_strong(expected, -1);
}

std::optional<CaughtSignal> readSignal(int read) {
    std::int32_t record[2];
    if (::read(read, record, sizeof record) != sizeof record) return std::nullopt;
    return CaughtSignal{record[0], record[1]};
}

std::optional<std::string> executablePath(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path.string();
}

void Server::exitOnSignal() {
    // If no full record can be read, the engine still exits, as if by SIGTERM with no known
    // sender. The exit code is 128 plus the signal: SIGINT, 2, gives 130.
    const CaughtSignal caught = readSignal(signals_).value_or(CaughtSignal{SIGTERM, 0});
    const auto path = executablePath(caught.sender);
    Log::event("engine.signal", {{"signal", caught.signal},
                                 {"sender", caught.sender},
                                 {"sender_path", path ? wire::JSON(*path) : wire::JSON()}});
    ::unlink(options_.home.socket().c_str());
    // The last record is the one that says why the engine stopped: let it reach the file.
    Log::flush(std::chrono::milliseconds(2000));
    ::_exit(128 + caught.signal);
}

}  // namespace vexo::engine
