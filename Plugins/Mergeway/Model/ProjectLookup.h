#pragma once

// What a project folder says about itself on disk: its GitHub repository, from its git remotes,
// and its lanes (the worktrees under ".lane/trees") by the branch each has checked out and the
// branch that branch tracks. Holds no state; both calls block while git runs and files are read,
// so they run off the main thread only.

#include "GitHubRepo.h"

#include "Kit/GitCommand.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace vexo::mergeway {

// Branch name to lane folder.
using LaneMap = std::map<std::string, std::string>;

struct ProjectLookup {
    static constexpr std::chrono::seconds gitLimit{10};

    // Git as the lookups run it; tests pass a stand-in that counts runs.
    static GitCommand git() { return GitCommand(std::string(GitCommand::defaultProgram), gitLimit); }

    // The repository of the "origin" remote when it is on GitHub, else the first GitHub remote in
    // git's order; nothing, without running git, when the folder holds nothing named ".git".
    static std::optional<GitHubRepo> repo(const std::string& folder, const GitCommand& git = ProjectLookup::git());
    // Every lane's checked-out branch, and the upstream branch it tracks where no other lane took
    // that name first; empty, without running git, when ".lane/trees" is missing or empty.
    static LaneMap lanes(const std::string& project, const GitCommand& git = ProjectLookup::git());
};

}  // namespace vexo::mergeway
