#pragma once

// The agent's turn as its terminal screen shows it while it works: the reply text being written
// (absent once the transcript holds it or a tool runs), how many replies the transcript counted
// when the turn began, and whether the agent is thinking. A plain value, any thread.

#include <optional>
#include <string>

namespace vexo::parley {

struct LiveTurn {
    std::optional<std::string> text;
    int base = 0;
    bool thinking = false;

    friend bool operator==(const LiveTurn&, const LiveTurn&) = default;
};

}  // namespace vexo::parley
