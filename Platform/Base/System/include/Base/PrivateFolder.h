#pragma once

// Folders of the user's alone, for what the user hands over (pasted pictures, dropped files). Any
// thread.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vexo::base {

// Makes the folder and its missing parents and leaves the folder to this user alone (mode 0700;
// a folder that was open to others is closed). Whether it is then a real folder of this user's:
// false for a link, a file, another user's folder or one that cannot be made or closed.
bool makePrivateFolder(const std::filesystem::path& folder);

// Makes a new folder at `folder` (its parent must exist) for this user alone (mode 0700, whatever
// the umask). False when anything is already there, a folder included: a folder that someone else
// prepared, or a link to one, is never taken over.
bool makeNewPrivateFolder(const std::filesystem::path& folder);

// A new private folder in the user's temporary folder ($TMPDIR, else /tmp) named `prefix` and a new
// random UUID in upper case ("vexo-artifact-1F0C…"), made as `makeNewPrivateFolder` makes one;
// nothing when it cannot be made. The caller removes it when done.
std::optional<std::filesystem::path> makeTemporaryFolder(std::string_view prefix);

}  // namespace vexo::base
