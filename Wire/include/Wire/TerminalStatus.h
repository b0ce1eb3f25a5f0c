#pragma once

// `TerminalStatus`: a terminal's activity status as the terminal core reports it: a state
// ("working", "blocked", "idle", ...) with an optional kind, message and application. Plain value;
// any thread.

#include "Wire/JSON.h"

#include <optional>
#include <string>

namespace vexo::wire {

struct TerminalStatus {
    std::string state;
    std::optional<std::string> kind;
    std::optional<std::string> msg;
    std::optional<std::string> app;

    bool operator==(const TerminalStatus&) const = default;

    // A bare string is the state alone; otherwise an object whose `state` is a string and whose
    // other keys, when present and not null, are strings. Nothing for any other value.
    static std::optional<TerminalStatus> fromJSON(const JSON& value);
};

}  // namespace vexo::wire
