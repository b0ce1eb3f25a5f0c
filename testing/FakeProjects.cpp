// An in-memory projects service that tells its observers of every change.

#include "Testing/FakeProjects.h"

#include "Kit/ProjectPatterns.h"

namespace vexo::testing {

// Holds project settings in plain members and answers queries straight from them. The setters here
// store the new value first and call changed() last, so an observer that reads back sees the new
// state. Nothing compares old with new: setting the same value again still calls changed().
void FakeProjects::setPatterns(const std::vector<std::string>& patterns) {
    patternList = patterns;
    changed();
}

// The longest matching path wins, so a nested project beats the one around it: if "/a" and "/a/b"
// both hold the folder, "/a/b" is returned. Of equal lengths the first listed stays, because the
// comparison is strict.
std::optional<Project> FakeProjects::project(const std::optional<std::string>& holding) {
    std::optional<Project> found;
    for (const Project& candidate : projects)
        if (ProjectPatterns::holds(candidate.path, holding) && (!found || candidate.path.size() > found->path.size()))
            found = candidate;
    return found;
}

void FakeProjects::setShown(const std::string& folder, bool shown) {
    if (shown) hidden.erase(folder);
    else hidden.insert(folder);
    changed();
}

void FakeProjects::setShowsNew(bool showsNew) {
    showsNewProjects = showsNew;
    changed();
}

void FakeProjects::focus(const std::optional<std::string>& folder) {
    focusedFolder = folder;
    changed();
}

void FakeProjects::setWorkspace(const std::optional<std::string>& folder) {
    workspaceFolder = folder;
    changed();
}

ProjectTint FakeProjects::tint(const std::string& folder) {
    auto found = tints.find(folder);
    // Looking with find rather than operator[] keeps a read from adding an entry to tints.
    return found == tints.end() ? initialProjectTint(folder) : found->second;
}

void FakeProjects::setTint(ProjectTint tint, const std::string& folder) {
    tints[folder] = tint;
    changed();
}

}  // namespace vexo::testing
