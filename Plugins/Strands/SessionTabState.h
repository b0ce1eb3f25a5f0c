#pragma once

// What the plug-in reads of the host's agent session tabs ("vexo.session"): the thread a tab
// shows, and optionally its working folder and title. The host and other plug-ins keep more in
// the same state; unknown members are ignored. A plain value, any thread.

#include "Kit/Coding.h"

#include <optional>
#include <string>

namespace vexo::strands {

struct SessionTabState {
    std::string thread;
    std::optional<std::string> folder;
    std::optional<std::string> title;

    // The state in the tab's saved bytes; nothing when there are none or they do not decode (no
    // "thread" text, or a member of the wrong type).
    static std::optional<SessionTabState> decode(const std::optional<Data>& state);

    friend bool operator==(const SessionTabState&, const SessionTabState&) = default;
};

base::Json toJSON(const SessionTabState& state);
void fromJSON(const base::Json& json, SessionTabState& out);

}  // namespace vexo::strands
