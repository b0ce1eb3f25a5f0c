#pragma once

// The repository behind a folder: git lists the folder's remote URLs, those on the service's hosts
// count, "remote.origin.url" first, else the first listed; then git names the branch checked out
// (none when the head is detached). Git runs through the kit's guarded GitCommand, so an inherited
// GIT_DIR or GIT_WORK_TREE never chooses the repository and a git stuck past the command's limit is
// ended and read as empty output. Only absolute folders are looked at.
//
// Blocks while git runs: called off the main thread. Any thread.

#include "Model/RunsSource.h"

#include "Kit/GitCommand.h"

#include <chrono>
#include <string>
#include <vector>

namespace vexo::conveyor {

// How long one git run of a lookup may take before its output counts as empty.
inline constexpr std::chrono::seconds lookupLimit{10};

// `repository` when a remote of the folder is on one of the hosts, else `notOnForgely`.
RunsSource findRepository(const std::string& folder, const std::vector<std::string>& hosts, const GitCommand& git);

}  // namespace vexo::conveyor
