#pragma once

// The name this computer goes by, for texts that tell people which computer a thing came from.
// Any thread.

#include <optional>
#include <string>

namespace vexo::base {

// The computer's host name; nothing when it has none (empty, or unreadable).
std::optional<std::string> computerName();

}  // namespace vexo::base
