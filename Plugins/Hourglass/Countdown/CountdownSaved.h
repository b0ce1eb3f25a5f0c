#pragma once

// The one timer's state as a value: its phase (running to an absolute wall-clock end, paused with
// the seconds left, or fired) and the record of label, duration and phase that is stored under
// "countdown" and handed to the plug-in's next instance. Plain values; any thread.

#include "Base/Dates.h"
#include "Base/Json.h"

#include <optional>
#include <string>
#include <variant>

namespace vexo::hourglass {

struct Running {
    base::Date end;
    friend bool operator==(const Running&, const Running&) = default;
};

struct Paused {
    double remaining = 0;
    friend bool operator==(const Paused&, const Paused&) = default;
};

struct Fired {
    friend bool operator==(const Fired&, const Fired&) = default;
};

using CountdownPhase = std::variant<Running, Paused, Fired>;

struct CountdownSaved {
    std::optional<std::string> label;
    double duration = 0;
    CountdownPhase phase = Fired{};
    friend bool operator==(const CountdownSaved&, const CountdownSaved&) = default;
};

// The longest span of seconds a state may hold: a date this far from now still fits the date type
// (about 127 years), and its whole seconds fit a 64-bit integer many times over.
inline constexpr double longestSeconds = 4e9;

// {"running": {"end": N}}, {"paused": {"remaining": R}} or {"fired": {}}; N in seconds since
// 2001-01-01 UTC.
base::Json toJSON(const CountdownPhase& phase);
// Exactly one of the three keys (others ignored), else a type mismatch "Invalid number of keys
// found, expected one.". A remaining time that is not finite or longer than `longestSeconds`, or an
// end the date type cannot hold, does not read.
void fromJSON(const base::Json& json, CountdownPhase& out);
// {"label"?, "duration", "phase"}; an absent label is left out.
base::Json toJSON(const CountdownSaved& saved);
void fromJSON(const base::Json& json, CountdownSaved& out);

}  // namespace vexo::hourglass
