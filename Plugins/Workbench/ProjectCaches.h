#pragma once

// Where the plug-in keeps the extracted documents of a project's main branch: under "Project Docs"
// in the user's caches folder, in a folder named as the project's changes folder is
// (Kit/ProjectChanges.h), so two projects with the same folder name never share or remove each
// other's files. Any thread.

#include "Kit/ProjectChanges.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vexo::workbench {

// <caches>/Project Docs/<project cache name>/<branch>; nothing for a branch name that would leave
// that folder (an absolute name, or one with a "." or ".." component).
std::optional<std::filesystem::path> docsFolder(std::string_view projectPath, std::string_view branch);

}  // namespace vexo::workbench
