#pragma once

// Which keys name a notes file. Keys come from tab states, the stage thread and deletions that any
// plug-in announces, so a key reaches a path only when it is one plain path component: not empty,
// without "/" or NUL, and not "." or "..". A plain value, any thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace jotter {

// The key of the workspace's own note.
inline constexpr std::string_view workspaceKey = "workspace";

bool isNoteKey(std::string_view key);

// The notes file of the key in the notes folder: the key followed by ".md"; nothing for a key
// that is not one plain component.
std::optional<std::filesystem::path> notesFile(const std::filesystem::path& folder, std::string_view key);

}  // namespace jotter
