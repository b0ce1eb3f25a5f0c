#pragma once

// The saved state of a "log" tab: the repository's owner and name, the run's id, its number and
// its title. Written once when the tab opens; all five members are required, with exactly their
// JSON types ("number" an integer, the rest texts). A plain value, any thread.

#include "Kit/Coding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vexo::conveyor {

struct LogTabState {
    std::string owner;
    std::string repo;
    std::string run;
    std::int64_t number = 0;
    std::string title;

    // The state in a tab's saved bytes; nothing when there are none or they do not decode.
    static std::optional<LogTabState> decode(const std::optional<Data>& bytes);

    friend bool operator==(const LogTabState&, const LogTabState&) = default;
};

base::Json toJSON(const LogTabState& state);
void fromJSON(const base::Json& json, LogTabState& out);

}  // namespace vexo::conveyor
