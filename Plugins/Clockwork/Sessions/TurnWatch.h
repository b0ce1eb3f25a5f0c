#pragma once

// One agent turn that a run waits for: the session that runs it, and the phase that successive
// activity readings of that session give. Its age is measured on the monotonic clock, so a wall
// clock set forward or back never ends a turn early. A plain value; main thread.

#include "Kit/Sessions.h"

#include "Runtime/Clock.h"

#include <optional>
#include <string>

namespace vexo::clockwork {

struct TurnWatch {
    // sent: the prompt went out and the agent has not been seen working; waiting: the agent waits
    // for a person; ended: the turn is over.
    enum class Phase { sent, working, waiting, ended };

    SessionID session;
    std::string agent;
    std::string folder;
    rt::Clock::MonotonicTime started;
    Phase phase = Phase::sent;
    bool listed = false;  // the host has reported some activity of the session

    // A watch of a turn that starts now.
    static TurnWatch make(SessionID session, std::string agent, std::string folder);
    // Seconds since the watch was made.
    double age() const;
    // Moves the phase on with a reading (nothing: the host does not know the session) and returns it.
    Phase observe(const std::optional<SessionActivity>& activity);
};

}  // namespace vexo::clockwork
