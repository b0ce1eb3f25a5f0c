#pragma once

// Finding a program on a search path the way execvp does, but only in absolute folders: an empty
// or relative entry (which would mean the current folder) is skipped.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vexo::base {

std::optional<std::filesystem::path> findProgram(std::string_view name, std::string_view searchPath);

// Whether the path names a regular file this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

}  // namespace vexo::base
