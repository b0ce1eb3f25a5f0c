#pragma once

// `Reaper`: ends the terminals of agent sessions that have sat idle for half an hour. Once a
// minute, on its own thread "engine.reaper", it looks at the live terminals of the terminal core
// that carry the labels "vexo" (the agent's session id) and "vexo-agent", works out since when each
// has been idle (the core's status and its time stamp, and the last write to the session's Claude
// Code transcript), spares those working or blocked and those waiting on a wake-up they scheduled
// themselves (up to 65 minutes), and ends the rest with the core program's "kill" verb, logging
// "session.idle_end" for each attempt.
//
// The engine makes one at start and keeps it for the life of the process. The terminal table comes
// from an `MXWatch` that the reaper owns. Sweeps follow the reaper's clock, so tests run them on a
// manual clock; destroying the reaper waits for a running sweep.

#include "Terminals/MX.h"

#include "Wire/MXWatch.h"

#include "Runtime/Clock.h"

#include "Base/Dates.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vexo::engine {

class Reaper {
public:
    struct Options {
        std::shared_ptr<rt::Clock> clock = rt::Clock::real();
        MX::Program program = MX::Program::engine();  // for "kill" and the watch's "connect"
        std::chrono::milliseconds watchSnapshotWait{3000};
    };

    static constexpr std::chrono::seconds interval{60};
    static constexpr std::chrono::seconds idleLimit{1800};
    static constexpr std::chrono::seconds wakeUpLimit{3900};  // for sessions that scheduled a wake-up

    // Creates the watch (its thread "engine.reaper.terminals"); connects nothing.
    Reaper();
    explicit Reaper(Options options);
    ~Reaper();
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

    // Starts the watch and the minute timer: the first sweep falls due 60 seconds from now on the
    // reaper's clock, then one every 60 seconds; sweeps that fall due while one runs are merged.
    void start();

    // Wakes the reaper's thread to run every sweep that is due on its clock and returns once they
    // have run. For tests on a manual clock, which the thread cannot see move.
    void runDueForTesting();

    wire::MXWatch& watchForTesting() { return watch_; }

private:
    struct Seen {
        std::string state;
        base::Date at;
    };

    void loop();
    void sweep();

    Options options_;
    wire::MXWatch watch_;
    std::map<std::string, Seen> seen_;  // touched only on the reaper's thread

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool stopping_ = false;
    std::uint64_t asked_ = 0;    // runDueForTesting calls
    std::uint64_t handled_ = 0;  // of those, the ones whose due sweeps have run
    rt::Clock::MonotonicTime next_;
    std::thread thread_;
};

}  // namespace vexo::engine
