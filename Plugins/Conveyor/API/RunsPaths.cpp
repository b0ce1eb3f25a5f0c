// The workflow-runs request paths.

#include "API/RunsPaths.h"

#include "Kit/URL.h"

namespace vexo::conveyor::paths {

// Builds each request path by appending to the repository's path. The log and action paths extend
// the single-run path, and the dispatch path extends the workflow list. Run ids and file names go
// through segment(), while `verb` is appended as it stands, so callers must pass a plain path
// word.
std::string runs(const ForgelyRepo& repo, int limit) {
    return repo.path() + "/actions/runs?limit=" + std::to_string(limit);
}

std::string run(const ForgelyRepo& repo, std::string_view run) {
    return repo.path() + "/actions/runs/" + segment(run);
}

std::string logs(const ForgelyRepo& repo, std::string_view run, std::int64_t after) {
    // Qualified because the parameter `run` hides the function of the same name.
    return paths::run(repo, run) + "/logs?after=" + std::to_string(after);
}

std::string workflows(const ForgelyRepo& repo) { return repo.path() + "/actions/workflows"; }

std::string dispatches(const ForgelyRepo& repo, std::string_view file) {
    return workflows(repo) + "/" + segment(file) + "/dispatches";
}

std::string runAction(const ForgelyRepo& repo, std::string_view run, std::string_view verb) {
    return paths::run(repo, run) + "/" + std::string(verb);
}

}  // namespace vexo::conveyor::paths
