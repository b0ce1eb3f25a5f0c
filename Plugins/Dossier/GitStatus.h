#pragma once

// The git state of a thread's folder as the details panel shows it: branch, ahead and behind its
// upstream, and the staged, modified, untracked and conflicted entries, read from the output of
// "git status --porcelain=v2 --branch". A plain value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

    // "2 staged · 1 modified · 3 untracked", or "clean".
    std::string summary() const;
    // "main ↑2 ↓1"; nothing without a branch.
    std::optional<std::string> branchLine() const;
};

}  // namespace vexo::dossier
