#pragma once

// An in-memory projects service for plug-in tests: the projects, patterns, shown and focused
// folders, workspace, home and tints that the test sets, with every change telling the observers
// as the host would. `project(holding:)` finds the deepest project folder that holds the path.

#include "Kit/Projects.h"
#include "Runtime/ObserverList.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexo::testing {

class FakeProjects : public ProjectsAccess {
public:
    std::optional<std::vector<std::string>> patternList;
    std::vector<Project> projects;
    std::set<std::string> hidden;  // folders not shown
    bool showsNewProjects = true;
    std::optional<std::string> focusedFolder, workspaceFolder, homeFolder;
    std::map<std::string, ProjectTint> tints;  // stored tints; others are the default tint
    bool listed = true;                         // isListed; set it, then call changed()

    // Tells the observers, as after a change the host noticed.
    void changed() { observers_.fire(); }
    std::size_t observerCount() const { return observers_.size(); }

    std::optional<std::vector<std::string>> patterns() override { return patternList; }
    void setPatterns(const std::vector<std::string>& patterns) override;
    std::vector<Project> all() override { return projects; }
    std::optional<Project> project(const std::optional<std::string>& holding) override;
    bool isShown(const std::string& folder) override { return !hidden.contains(folder); }
    void setShown(const std::string& folder, bool shown) override;
    bool showsNew() override { return showsNewProjects; }
    void setShowsNew(bool showsNew) override;
    std::optional<std::string> focused() override { return focusedFolder; }
    void focus(const std::optional<std::string>& folder) override;
    std::optional<std::string> workspace() override { return workspaceFolder; }
    void setWorkspace(const std::optional<std::string>& folder) override;
    std::optional<std::string> home() override { return homeFolder; }
    ProjectTint tint(const std::string& folder) override;
    void setTint(ProjectTint tint, const std::string& folder) override;
    bool isListed() override { return listed; }
    Off observe(std::function<void()> handler) override { return observers_.add(std::move(handler)); }

private:
    rt::ObserverList<> observers_;
};

}  // namespace vexo::testing
