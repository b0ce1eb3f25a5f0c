#pragma once

// What plug-ins read of the thread tabs others own: the host's agent session tab ("vexo.session")
// and the chat plug-in's thread tab ("chat.chat"), each naming its thread and optionally its
// working folder. Owners keep more in the same states; unknown members are ignored. Plain values,
// any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"

#include <optional>
#include <string>

namespace vexo {

struct VEXO_EXPORT SessionTabState {
    std::string thread;
    std::optional<std::string> folder;
    std::optional<std::string> title;

    // The state in the tab's saved bytes; nothing when there are none or they do not decode (no
    // "thread" text, or a member of the wrong type).
    static std::optional<SessionTabState> decode(const std::optional<Data>& state);

    friend bool operator==(const SessionTabState&, const SessionTabState&) = default;
};

VEXO_EXPORT base::Json toJSON(const SessionTabState& state);
VEXO_EXPORT void fromJSON(const base::Json& json, SessionTabState& out);

struct VEXO_EXPORT ChatTabState {
    std::string thread;
    std::optional<std::string> folder;

    // As SessionTabState::decode; a session tab's state decodes in this shape too.
    static std::optional<ChatTabState> decode(const std::optional<Data>& state);

    friend bool operator==(const ChatTabState&, const ChatTabState&) = default;
};

VEXO_EXPORT base::Json toJSON(const ChatTabState& state);
VEXO_EXPORT void fromJSON(const base::Json& json, ChatTabState& out);

}  // namespace vexo
