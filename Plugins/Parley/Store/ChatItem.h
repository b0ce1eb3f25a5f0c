#pragma once

// One row of the chat plug-in's thread list. A plain value, any thread; not stored.

#include "Kit/Sessions.h"

#include "Base/Dates.h"

#include <optional>
#include <string>

namespace vexo::parley {

struct ChatItem {
    std::string id;
    std::string title;
    std::optional<std::string> folder;
    base::Date updated;
    std::optional<SessionActivity> activity;
    // The thread works in a process that no session of the host runs.
    bool elsewhere = false;

    friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

}  // namespace vexo::parley
