#pragma once

// Moving files and folders to the user's Trash: the freedesktop home trash under
// dataHome()/Trash, with the item in files/ and a .trashinfo record in info/. Any thread.

#include <filesystem>

#include "Base/Dates.h"

namespace vexo::base {

// Moves the file or folder (a symbolic link itself, not its target) into the Trash under a name
// not yet used there ("notes.txt", then "notes.2.txt", ...) and returns its new path. `now` is
// the deletion time recorded in local time. Throws FileError when the item does not exist, lies on
// another file system than the Trash, or cannot be moved; nothing is left behind then.
std::filesystem::path moveToTrash(const std::filesystem::path& item, Date now);

}  // namespace vexo::base
