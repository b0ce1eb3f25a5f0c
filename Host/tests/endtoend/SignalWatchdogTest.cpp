// The watchdog that takes SIGTERM and SIGINT: a signal reaches a loop that turns and ends it as
// usual; one that comes while the loop is stuck ends the process anyway, with a line and a
// non-zero status. Each runs in a process of its own, which signals itself.

#include "Host/SignalWatchdog.h"

#include "Runtime/MainLoop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vexo::host {
namespace {

using namespace std::chrono_literals;

// Runs a loop under a watchdog of 300 ms patience, signals the process from a callback that holds
// the loop `stuck` or returns at once, and exits 0 when the loop ends.
[[noreturn]] void signalledLoop(bool stuck) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    rt::MainLoop loop;
    {
        SignalWatchdog::Handlers handlers;
        handlers.signalled = [&loop](SignalWatchdog::Signal signal) {
            std::fprintf(stderr, "signal %d: quitting\n", signal.number);
            loop.quit();
        };
        handlers.givingUp = [](SignalWatchdog::Signal signal, rt::Clock::Duration held) {
            std::fprintf(stderr, "signal %d: the loop has not turned for %lld ms\n", signal.number,
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(held).count()));
        };
        SignalWatchdog watchdog(loop, std::move(handlers), 300ms);
        loop.post([stuck] {
            ::kill(::getpid(), SIGTERM);
            while (stuck) ::pause();
        });
        loop.run();
    }
    std::exit(0);
}

TEST(SignalWatchdogDeathTest, ASignalEndsATurningLoopAsUsualAndAStuckOneAnyway) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(signalledLoop(false), ::testing::ExitedWithCode(0), "signal 15: quitting");
    EXPECT_EXIT(signalledLoop(true), ::testing::ExitedWithCode(128 + SIGTERM),
                "signal 15: the loop has not turned for [0-9]+ ms");
}

}  // namespace
}  // namespace vexo::host
