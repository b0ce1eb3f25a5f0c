#pragma once

// Two registries through which plug-ins meet on the project page without linking each other:
// `ProjectSections` collects the sections plug-ins contribute to a project's page (registered
// through PluginScope::projectSection and kept until the registering scope is disposed), and
// `ProjectLeads` publishes the lead thread of each project. One shared instance of each, made on
// first use and kept in memory for the process. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "Runtime/Observable.h"

#include "UI/Environment.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

// A section of the project page. Identified by `id` (the plug-in id, "." and the local id).
struct ProjectSection {
    enum class Placement { main, side };

    std::string id;
    std::string title;
    std::int64_t order = 0;  // smaller comes first
    Placement placement = Placement::main;
    // Whether the section is shown on the page of the project folder.
    std::function<bool(const std::string& project)> shows;
    // Builds the section's content for the project folder.
    std::function<ui::View(const std::string& project)> view;
};

// True for the views of sections that the project page lays out in two columns (main and side),
// false (the default) when it stacks every section in one column.
extern VEXO_EXPORT const ui::EnvironmentKey<bool> projectSectionIsColumn;

class VEXO_EXPORT ProjectSections : public std::enable_shared_from_this<ProjectSections> {
public:
    static std::shared_ptr<ProjectSections> shared();
    ProjectSections() = default;

    // The registered sections by order, then id in code-point order. Reading it is tracked, so a
    // view that reads it is refreshed after every change.
    const std::vector<ProjectSection>& all() const;
    // Calls the handler after every registration and removal. The Off holds the registry weakly.
    Off observe(std::function<void()> handler);
    // Registers the section, replacing any with the same id, and tells the observers. The returned
    // Off removes every section with that id (a later replacement too) and tells the observers.
    Off add(ProjectSection section);

private:
    void changed();

    std::vector<ProjectSection> all_;
    rt::Observable<std::uint64_t> revision_;
    std::map<UUID, std::function<void()>> observers_;
};

class VEXO_EXPORT ProjectLeads {
public:
    static std::shared_ptr<ProjectLeads> shared();
    ProjectLeads() = default;

    // Project folder to its lead thread id (observed).
    const std::map<std::string, std::string>& threads() const { return threads_.get(); }
    rt::Observable<std::map<std::string, std::string>>& observableThreads() { return threads_; }
    // Replaces the leads when they differ; an equal map tells nobody.
    void publish(std::map<std::string, std::string> threads);
    // The lead stored under exactly this folder (letter case counts).
    std::optional<std::string> thread(const std::string& of) const;
    bool isLead(const std::string& thread) const;
    // A project whose lead is the thread; which one when several are led by it is not fixed.
    std::optional<std::string> project(const std::string& ofLead) const;

private:
    rt::Observable<std::map<std::string, std::string>> threads_;
};

}  // namespace vexo
