#pragma once

// How rooms are named: after a project folder (the folder's last component, or for a lane
// worktree the project folder holding ".lane"), and "Lobby" when nothing names a project. Pure.

#include <string>
#include <string_view>

namespace chambers {

inline constexpr std::string_view lobby = "Lobby";

std::string projectName(const std::string& path);

}  // namespace chambers
