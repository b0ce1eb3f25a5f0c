#pragma once

// The request paths of the workflow-runs API under a repository's path. Run ids and workflow file
// names are each put in as exactly one path segment, so no value can lead a request to another
// endpoint. Pure functions, any thread.

#include "API/ForgelyRepo.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::conveyor::paths {

// GET: the recent runs, newest first.
std::string runs(const ForgelyRepo& repo, int limit);
// GET: one run with its jobs.
std::string run(const ForgelyRepo& repo, std::string_view run);
// GET: the log page after the cursor.
std::string logs(const ForgelyRepo& repo, std::string_view run, std::int64_t after);
// GET: the workflow files.
std::string workflows(const ForgelyRepo& repo);
// POST: a manual run of the workflow file.
std::string dispatches(const ForgelyRepo& repo, std::string_view file);
// POST: "cancel" or "rerun" of a run.
std::string runAction(const ForgelyRepo& repo, std::string_view run, std::string_view verb);

}  // namespace vexo::conveyor::paths
