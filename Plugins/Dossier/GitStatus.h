#pragma once

// The git state of a thread's folder as the details panel shows it: branch, ahead and behind its
// upstream, and the staged, modified, untracked and conflicted entries, read from the output of
// "git status --porcelain=v2 --branch". A plain value.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {
class GitCommand;
}

namespace vexo::dossier {

struct GitStatus {
    std::optional<std::string> branch;  // the branch, "detached at 01234567", or nothing
    std::int64_t ahead = 0;
    std::int64_t behind = 0;
    std::int64_t staged = 0;
    std::int64_t modified = 0;
    std::int64_t untracked = 0;
    std::int64_t conflicted = 0;

    friend bool operator==(const GitStatus&, const GitStatus&) = default;

    static GitStatus parse(std::string_view porcelain);

    // The longest a status run may take before git's process group is ended.
    static constexpr std::chrono::seconds runLimit{10};
    // Runs "git status" in `folder` with the kit's guards (no fsmonitor, hooks, pager or signing
    // programs of the repository run) and without optional locks; blocks until git ends. Nothing
    // for a folder that is not absolute or does not exist, a failed start, an exit other than 0 or
    // a run past `runLimit`.
    static std::optional<GitStatus> read(const std::string& folder);
    static std::optional<GitStatus> read(const std::string& folder, const GitCommand& git);

    // "2 staged · 1 modified · 3 untracked", or "clean".
    std::string summary() const;
    // "main ↑2 ↓1"; nothing without a branch.
    std::optional<std::string> branchLine() const;
};

}  // namespace vexo::dossier
