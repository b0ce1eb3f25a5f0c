#pragma once

// The one state object of the projects plug-in, shared by all its views: which project the
// project page shows, the Projects page's search, filter and stored sort, the facts read with
// document lists for project pages, and whether the New Project sheet is up. Everything else is
// read from the host through the scope on demand; host events raise the observed `revision`, which
// every derived member reads, so a view showing them is evaluated again after any host change. The
// model also moves between the Projects page and the project page and keeps the project page in
// step with the host's focused project. The grouping of threads and the project list are worked
// out by its ProjectAttention.
//
// Held through std::shared_ptr; the plug-in keeps it until its scope is disposed, the views and
// section closures hold it too. Main thread.

#include "FactsStore.h"
#include "ProjectAttention.h"
#include "ProjectFacts.h"
#include "Kit/GitCommand.h"

#include "Kit/Forward.h"
#include "Kit/Projects.h"
#include "Kit/Sessions.h"
#include "Kit/Threads.h"

#include "Runtime/Observable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::workbench {

class DocOpener;
class HostingSide;

class ProjectsModel : public std::enable_shared_from_this<ProjectsModel> {
    struct Key {};

public:
    enum class Filter { all, active };
    enum class Sort { recent, name };

    static constexpr std::string_view indexPage = "projects.projects";
    static constexpr std::string_view projectPage = "projects.project";
    static constexpr std::string_view sortKey = "sort";
    static constexpr std::string_view cacheFileName = "project-facts.json";

    static std::shared_ptr<ProjectsModel> make(std::shared_ptr<PluginScope> scope, GitCommand git = GitCommand());
    ProjectsModel(Key, std::shared_ptr<PluginScope> scope, GitCommand git);

    // Loads the facts cache, mirrors the live sessions, observes the host and applies the current
    // page once.
    void start();

    // Observed state.
    rt::Observable<std::int64_t> revision{0};
    rt::Observable<bool> creating{false};
    rt::Observable<std::optional<std::string>> page;
    rt::Observable<std::map<std::string, ProjectFacts>> docs;
    rt::Observable<std::string> query;
    // The pattern typed (or chosen) in the patterns pane and not added yet: kept here, as the
    // settings' views are made anew while the folder chooser lies over them.
    rt::Observable<std::string> patternDraft;
    rt::Observable<bool> searching{false};
    rt::Observable<Filter> filter{Filter::all};
    Sort sort() const { return sort_.get(); }
    // Stores the choice under "sort", also when it does not change.
    void setSort(Sort sort);

    const std::shared_ptr<FactsStore>& facts() const { return facts_; }
    // The hosting side, when there is one.
    const std::shared_ptr<HostingSide>& hosting() const { return hosting_; }
    void setHosting(std::shared_ptr<HostingSide> hosting) { hosting_ = std::move(hosting); }
    PluginScope& scope() const { return *scope_; }
    const std::shared_ptr<PluginScope>& sharedScope() const { return scope_; }
    // Opens the documents of project pages.
    DocOpener& documents() const { return *documents_; }
    const GitCommand& git() const { return git_; }

    // Navigation.
    void enter(const std::optional<std::string>& path);
    void routed(const std::optional<std::string>& route);
    // Shows the project's page content and titles the page by the project's name.
    void showProject(const std::string& path);
    void pageChanged();
    void newProject();
    void loadDocs(const std::string& path);
    // The hosting side changed the folder's git state: its documents and facts are read again.
    void gitChanged(const std::string& path);

    // Actions.
    void open(const ThreadSummary& thread);
    void newThread(const std::string& in);
    void chooseProjects();
    void setTint(ProjectTint tint, const std::string& path);

    // Queries; all but `projects`, `name` and `tilde` read `revision`.
    std::shared_ptr<ProjectsAccess> projects() const;
    std::vector<Project> all() const;
    std::vector<Project> every() const;
    std::optional<std::string> focused() const;
    std::vector<std::string> patterns() const;
    ProjectTint tint(const std::string& path) const;
    std::string newProjectParent() const;
    static std::string name(std::string_view path);
    static std::string tilde(std::string_view path);

    // Threads by project, attention and order (ProjectAttention).
    const std::map<std::string, std::vector<ThreadSummary>>& threadsByProject() { return attention_.threadsByProject(); }
    std::optional<SessionActivity> activity(const ThreadSummary& thread) const { return attention_.activity(thread); }
    std::vector<ThreadSummary> needsYou(const std::string& in) { return attention_.needsYou(in); }
    std::vector<ThreadSummary> running(const std::string& in) { return attention_.running(in); }
    std::vector<ThreadSummary> recent(const std::string& in) { return attention_.recent(in); }
    std::optional<Date> lastActive(const std::string& path) { return attention_.lastActive(path); }
    std::optional<ThreadSummary> leadThread(const std::string& path) { return attention_.leadThread(path); }
    std::string leadMark(const std::string& path) { return attention_.leadMark(path); }
    std::vector<Project> shown() { return attention_.shown(); }

    // The live agent sessions and the activity of every live session by id.
    const std::vector<SessionInfo>& liveSessions() const { return liveSessions_; }
    const std::map<std::string, SessionActivity>& liveActivity() const { return liveActivity_; }

private:
    void focusChanged();
    void sessionsChanged(const std::vector<SessionInfo>& sessions);

    std::shared_ptr<PluginScope> scope_;
    GitCommand git_;
    std::shared_ptr<FactsStore> facts_;
    std::shared_ptr<HostingSide> hosting_;
    std::shared_ptr<DocOpener> documents_;
    rt::Observable<Sort> sort_{Sort::recent};
    std::map<std::string, SessionActivity> liveActivity_;
    std::vector<SessionInfo> liveSessions_;
    std::optional<std::string> entered_;
    ProjectAttention attention_{*this};
};

std::string_view toString(ProjectsModel::Filter filter);
std::string_view toString(ProjectsModel::Sort sort);

}  // namespace vexo::workbench
