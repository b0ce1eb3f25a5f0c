#pragma once

// Where the plug-in keeps files of a project in the user's caches folder: the diff files of its
// changes and commits under "Project Changes", the extracted documents of its main branch under
// "Project Docs". Each project has a folder of its own there, named by the last component of its
// path and the first 8 hexadecimal digits of the SHA-256 of the whole path, so two projects with
// the same folder name never share or remove each other's files. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::workbench {

// "app-1a2b3c4d" for a project at ".../app".
std::string projectCacheName(std::string_view projectPath);
// <caches>/Project Changes/<project cache name>
std::filesystem::path changesFolder(std::string_view projectPath);
// <caches>/Project Docs/<project cache name>/<branch>; nothing for a branch name that would leave
// that folder (an absolute name, or one with a "." or ".." component).
std::optional<std::filesystem::path> docsFolder(std::string_view projectPath, std::string_view branch);

// The text of a changes file: each non-empty status line behind "# ", the lines joined by line
// feeds, two line feeds, then the diff as it is.
std::string changesText(std::string_view status, std::string_view diff);
// Writes the text to the file in the project's changes folder (made with its parents) atomically;
// its path, or nothing when it could not be written.
std::optional<std::filesystem::path> writeChangesFile(std::string_view projectPath, std::string_view fileName,
                                                      std::string_view text);

}  // namespace vexo::workbench
