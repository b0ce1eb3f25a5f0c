#pragma once

// Finding the repository a folder lies in from the file system alone: the nearest folder at or
// above it holding an entry named ".git". No git program runs, so it is cheap enough for a view or
// a launch to ask on every change. Any thread.

#include <filesystem>
#include <optional>

namespace vexo::base {

// What counts as a repository's top folder; callers differ in these two points.
struct RepositoryRootRule {
    // Whether "/" itself is tested for a ".git" entry, or the walk stops below it.
    bool testsFileSystemRoot = false;
    // Whether ".git" must be a folder; otherwise any entry counts, the ".git" file of a linked
    // worktree included.
    bool needsGitFolder = false;
};

// The nearest folder at or above `folder` that holds ".git" under the rule; nothing when none
// does. Works on the path as written (made absolute, "." and ".." removed lexically): the folder
// need not exist, and links are not resolved, so a caller that wants them resolved does it first.
std::optional<std::filesystem::path> repositoryRoot(const std::filesystem::path& folder,
                                                    RepositoryRootRule rule = {});

}  // namespace vexo::base
