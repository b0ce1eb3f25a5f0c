#pragma once

// Takes SIGTERM and SIGINT on a thread of its own, so Ctrl-C works even when the main loop is
// stuck. Each signal is handed to the loop (`signalled`, posted to it); when the loop has not
// turned for `patience` since a signal came, the watchdog says so (`givingUp`, on its own thread)
// and ends the process at once with status 128 + the signal. The signals must be blocked in every
// thread of the process before any thread starts. Destroying the watchdog stops and joins its
// thread. Made and destroyed on the loop's thread.

#include "Base/UniqueFd.h"
#include "Runtime/Clock.h"
#include "Runtime/MainLoop.h"

#include <chrono>
#include <functional>
#include <thread>

namespace vexo::host {

class SignalWatchdog {
public:
    struct Signal {
        int number = 0;
        int senderPid = 0;
    };
    struct Handlers {
        std::function<void(Signal)> signalled;                             // on the loop
        std::function<void(Signal, rt::Clock::Duration held)> givingUp;  // on the watchdog's thread
    };

    static constexpr rt::Clock::Duration defaultPatience = std::chrono::seconds(10);

    SignalWatchdog(rt::MainLoop& loop, Handlers handlers, rt::Clock::Duration patience = defaultPatience);
    ~SignalWatchdog();
    SignalWatchdog(const SignalWatchdog&) = delete;
    SignalWatchdog& operator=(const SignalWatchdog&) = delete;

private:
    void watch();

    rt::MainLoop& loop_;
    Handlers handlers_;
    rt::Clock::Duration patience_;
    base::UniqueFd signals_;
    base::UniqueFd stop_;
    std::thread thread_;
};

}  // namespace vexo::host
