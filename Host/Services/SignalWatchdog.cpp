// The watchdog that ends a stuck process on SIGTERM or SIGINT.

#include "Host/SignalWatchdog.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

namespace vexo::host {

namespace {

// Waits for SIGTERM and SIGINT on a thread of its own, so it works while the main loop is stuck.
// Each signal is posted to the loop for its handler; from then on watch() measures how long the
// loop is held and ends the process when patience runs out. A signalfd receives only blocked
// signals, so both must be blocked in the process's threads.
base::UniqueFd signalFd() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    base::UniqueFd fd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!fd) throw std::system_error(errno, std::generic_category(), "cannot watch for SIGTERM and SIGINT");
    return fd;
}

}  // namespace

SignalWatchdog::SignalWatchdog(rt::MainLoop& loop, Handlers handlers, rt::Clock::Duration patience)
    : loop_(loop),
      handlers_(std::move(handlers)),
      patience_(patience),
      signals_(signalFd()),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!stop_) throw std::system_error(errno, std::generic_category(), "cannot make the watchdog's stop event");
    // Started last, because watch() uses the members set up above.
    thread_ = std::thread([this] { watch(); });
}

SignalWatchdog::~SignalWatchdog() {
    std::uint64_t one = 1;
    // Makes stop_ readable, which wakes a poll that may have no timeout; the join then keeps the
    // members alive until the thread is done.
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
}

void SignalWatchdog::watch() {
    std::optional<Signal> last;  // the latest signal, once one came
    for (;;) {
        // Before the first signal the wait has no limit, and a held loop is no reason to exit.
        int timeoutMs = -1;
        if (last) {
            // Looks again when the loop, if it stays held, reaches its patience.
            const rt::Clock::Duration held = loop_.heldFor().value_or(rt::Clock::Duration::zero());
            if (held >= patience_) {
                // Called on this thread, as the loop can't run it. _exit() then skips destructors
                // and exit handlers, which could hang too; SIGTERM gives status 143 (128 + 15).
                if (handlers_.givingUp) handlers_.givingUp(*last, held);
                ::_exit(128 + last->number);
            }
            // Rounded up so that 0.4 ms left doesn't become a busy wait of 0. With 3.8 s left the
            // wait is 1000 ms, so a loop that gets stuck later is noticed soon.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(patience_ - held).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 1, 1000));
        }
        pollfd fds[2] = {{signals_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        signalfd_siginfo info{};
        // The descriptor doesn't block, so this drains all waiting signals; the last one read
        // decides the exit status.
        while (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            const Signal signal{static_cast<int>(info.ssi_signo), static_cast<int>(info.ssi_pid)};
            last = signal;
            if (handlers_.signalled) loop_.post([signalled = handlers_.signalled, signal] { signalled(signal); });
        }
    }
}

}  // namespace vexo::host
