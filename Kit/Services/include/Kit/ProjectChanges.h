#pragma once

// A folder's uncommitted changes as one diff file, and the files of commits beside it: each project
// folder has a folder of its own in the user's caches ("Project Changes/<name>-<8 hex digits of the
// SHA-256 of the whole path>"), so two projects with the same folder name never share or remove
// each other's files. The project page's "changed" chip and the details panel's git summary both
// open the same file through `openFolderChanges`. The helpers run on any thread;
// `openFolderChanges` is called on the main thread and runs git and the write off it.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/GitCommand.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// "app-1a2b3c4d" for a project at ".../app".
VEXO_EXPORT std::string projectCacheName(std::string_view projectPath);
// <caches>/Project Changes/<project cache name>
VEXO_EXPORT std::filesystem::path projectChangesFolder(std::string_view projectPath);

// The text of a changes file: each non-empty status line behind "# ", the lines joined by line
// feeds, two line feeds, then the diff as it is.
VEXO_EXPORT std::string changesText(std::string_view status, std::string_view diff);
// Writes the text to the file in the project's changes folder (made with its parents) atomically;
// its path, or nothing when it could not be written.
VEXO_EXPORT std::optional<std::filesystem::path> writeChangesFile(std::string_view projectPath,
                                                                  std::string_view fileName, std::string_view text);

// Writes the folder's short status and its diff against HEAD to "<folder name> changes.diff" in its
// changes folder and opens the file in a tab of the focused pane (else with its default
// application). `opened` runs on the main thread with the scope, once a tab took the file and only
// while the scope is not disposed.
VEXO_EXPORT void openFolderChanges(const std::shared_ptr<PluginScope>& scope, const GitCommand& git,
                                   const std::string& folder, std::function<void(PluginScope&)> opened = {});

}  // namespace vexo
