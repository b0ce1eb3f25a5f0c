#pragma once

// Folders of the user's alone, for what the user hands over (pasted pictures, dropped files). Any
// thread.

#include <filesystem>

namespace vexo::base {

// Makes the folder and its missing parents and leaves the folder to this user alone (mode 0700;
// a folder that was open to others is closed). Whether it is then a real folder of this user's:
// false for a link, a file, another user's folder or one that cannot be made or closed.
bool makePrivateFolder(const std::filesystem::path& folder);

}  // namespace vexo::base
