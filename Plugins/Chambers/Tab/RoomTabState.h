#pragma once

// The saved state of a "room" tab: {"name": the room name}, the name required as text. A plain
// value, any thread.

#include "Kit/Coding.h"

#include <optional>
#include <string>

namespace chambers {

struct RoomTabState {
    std::string name;

    // The state in a tab's saved bytes; nothing when there are none or they do not decode.
    static std::optional<RoomTabState> decode(const std::optional<vexo::Data>& bytes);
    // The state's bytes; nothing when it cannot be written.
    std::optional<vexo::Data> encoded() const;

    friend bool operator==(const RoomTabState&, const RoomTabState&) = default;
};

vexo::base::Json toJSON(const RoomTabState& state);
void fromJSON(const vexo::base::Json& json, RoomTabState& out);

}  // namespace chambers
