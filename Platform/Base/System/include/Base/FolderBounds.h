#pragma once

// The one rule for a folder the person named (a prompt library, a published folder, a preview's
// folder, a project's docs): an entry counts as inside only when its real path, every link on the
// way resolved, lies below the folder's real path. Whatever lists, serves or saves files of such a
// folder asks here, so a committed link to a file elsewhere is never read, served or overwritten.
// A plain value; any thread.

#include <filesystem>
#include <optional>

namespace vexo::base {

class FolderBounds {
public:
    // Resolves the folder once; a folder that cannot be resolved holds nothing.
    explicit FolderBounds(const std::filesystem::path& folder);

    // The real path of `entry` when it lies below the folder; nothing when it leaves the folder, is
    // the folder itself, or cannot be resolved (a dangling link, nothing there).
    std::optional<std::filesystem::path> inside(const std::filesystem::path& entry) const;

private:
    std::optional<std::filesystem::path> root_;
};

}  // namespace vexo::base
