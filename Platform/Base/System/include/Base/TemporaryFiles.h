#pragma once

// The temporary files that stand in for a file while it is written whole: named
// ".<name>.<12 hex digits>.tmp" beside it and locked (flock) by their writer for as long as it
// holds them open. A writer killed between making one and renaming it leaves it behind; the sweep
// that every program runs at start removes those, and never one that a live writer still holds.
// Any thread.

#include "Base/Dates.h"
#include "Base/UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace vexo::base {

struct TemporaryFile {
    UniqueFd fd;  // open for writing, its lock held until it closes
    std::filesystem::path path;
};

// Makes a new, empty temporary file beside `path` (created exclusively with `mode`, less the
// umask) and locks it. Throws FileError("write", path, ...) when it cannot be made.
TemporaryFile createTemporaryBeside(const std::filesystem::path& path, mode_t mode);

// Whether a file name has the temporary files' form.
bool isTemporaryName(std::string_view name);

struct StaleSweep {
    // Only files last changed this long before `now` count as left behind.
    std::chrono::seconds olderThan = std::chrono::minutes(5);
    // Whether to look inside a subfolder as well (symbolic links are never followed); none: only
    // the folder itself.
    std::function<bool(const std::filesystem::path& folder)> descend;
};

// Removes the temporary files in `folder` that are left behind: older than the sweep's age and
// not locked by anyone. Returns what it removed. Folders and files that cannot be read are passed
// over.
std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& folder, Date now,
                                                          const StaleSweep& sweep = {});

}  // namespace vexo::base
