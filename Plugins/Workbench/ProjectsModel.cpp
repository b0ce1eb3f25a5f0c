// The projects model: its state, navigation between the two pages, actions and host queries.

#include "ProjectsModel.h"

#include "ProjectPage/DocExtraction.h"

#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginStorage.h"
#include "Kit/Projects.h"
#include "Kit/Workspace.h"

#include "Base/UserFolders.h"
#include "Runtime/Background.h"

namespace vexo::workbench {

std::string_view toString(ProjectsModel::Filter filter) {
    return filter == ProjectsModel::Filter::active ? "Active" : "All";
}

// These words are also the stored form of the sort: setSort writes them and the constructor
// compares with "Name". Rewording that one would make choices already stored read as recent
// activity.
std::string_view toString(ProjectsModel::Sort sort) {
    return sort == ProjectsModel::Sort::name ? "Name" : "Recent activity";
}

namespace {

// Put before the folder path in enter and focusChanged, and cut off again in routed: the folder
// "/code/app" travels as "project//code/app" and comes back as "/code/app".
constexpr std::string_view projectRoute = "project/";

}  // namespace

// The constructor asks for the private Key so that models are made here, owned by a shared_ptr.
// start and loadDocs need that owner for weak_from_this and shared_from_this.
std::shared_ptr<ProjectsModel> ProjectsModel::make(std::shared_ptr<PluginScope> scope, GitCommand git) {
    return std::make_shared<ProjectsModel>(Key{}, std::move(scope), std::move(git));
}

// The store and the opener are built from the members scope_ and git_, because the parameters have
// been moved from by then. This relies on both members being declared before facts_ and documents_
// in the class.
ProjectsModel::ProjectsModel(Key, std::shared_ptr<PluginScope> scope, GitCommand git)
    : scope_(std::move(scope)),
      git_(std::move(git)),
      facts_(std::make_shared<FactsStore>(git_)),
      documents_(std::make_shared<DocOpener>(scope_, git_)) {
    std::optional<std::string> stored = scope_->storage()->value<std::string>(std::string(sortKey));
    // A missing or unknown stored value counts as recent activity, and setSort writes the result
    // straight back to storage.
    setSort(stored == toString(Sort::name) ? Sort::name : Sort::recent);
    if (std::optional<URL> folder = scope_->dataFolder()) facts_->cacheURL = std::filesystem::path(folder->filePath()) / cacheFileName;
}

void ProjectsModel::setSort(Sort sort) {
    sort_.set(sort);
    scope_->storage()->set(std::string(toString(sort)), std::string(sortKey));
}

// Separate from the constructor because weak_from_this yields nothing until a shared_ptr owns the
// model. The focused project is noted before the observers are added, so focusChanged reacts only
// to a focus that differs from it.
void ProjectsModel::start() {
    facts_->loadCache();
    sessionsChanged(scope_->sessions()->all());
    entered_ = projects()->focused();
    // The model owns the scope, so callbacks that held the model strongly could keep both alive in
    // a cycle. Each callback locks the weak pointer and does nothing once the model is gone.
    std::weak_ptr<ProjectsModel> weak = weak_from_this();
    scope_->onProjectsChange([weak] {
        if (auto self = weak.lock()) {
            self->revision.set(self->revision.peek() + 1);
            self->focusChanged();
        }
    });
    scope_->onThreadsChange([weak] {
        if (auto self = weak.lock()) self->revision.set(self->revision.peek() + 1);
    });
    scope_->onSessionsChange([weak](const std::vector<SessionInfo>& sessions) {
        if (auto self = weak.lock()) self->sessionsChanged(sessions);
    });
    scope_->onPageChange([weak](const std::string&) {
        if (auto self = weak.lock()) self->pageChanged();
    });
    pageChanged();
}

void ProjectsModel::sessionsChanged(const std::vector<SessionInfo>& sessions) {
    std::map<std::string, SessionActivity> activity;
    std::vector<SessionInfo> agents;
    for (const SessionInfo& session : sessions) {
        // If an id occurs twice, the first session's activity is kept. The map takes in every
        // session, the list beside it only those with an agent.
        activity.try_emplace(session.id.rawValue, session.activity);
        if (session.agent) agents.push_back(session);
    }
    // An unchanged report ends here, without raising the revision, so views are not evaluated
    // again for nothing.
    if (activity == liveActivity_ && agents == liveSessions_) return;
    liveActivity_ = std::move(activity);
    liveSessions_ = std::move(agents);
    revision.set(revision.peek() + 1);
}

void ProjectsModel::enter(const std::optional<std::string>& path) {
    // Set before the focus moves: when the host reports the change, focusChanged finds the focus
    // equal to entered_ and returns instead of navigating a second time.
    entered_ = path;
    auto access = projects();
    auto pages = scope_->pages();
    if (!path) {
        if (access->focused()) access->focus(std::nullopt);
        pages->show(std::string(indexPage));
        return;
    }
    if (access->focused() != path) access->focus(path);
    showProject(*path);
    loadDocs(*path);
    pages->show(std::string(projectPage), std::string(projectRoute) + *path);
}

void ProjectsModel::showProject(const std::string& path) {
    page.set(path);
    // The window is titled by the project shown.
    scope_->pages()->setTitle(name(path), std::string(projectPage));
}

// Applies a route to the model without showing a page, since it runs when the page is already
// current. No route, or one of another form, changes nothing.
void ProjectsModel::routed(const std::optional<std::string>& route) {
    if (!route) return;
    if (route->starts_with(projectRoute)) {
        std::string path = route->substr(projectRoute.size());
        showProject(path);
        auto access = projects();
        if (access->focused() != path) {
            // As in enter, noted before the focus call so that focusChanged treats the change as
            // already handled.
            entered_ = path;
            access->focus(path);
        }
        loadDocs(path);
    } else if (*route == "new") {
        creating.set(true);
    }
}

void ProjectsModel::pageChanged() {
    auto pages = scope_->pages();
    std::string current = pages->current();
    if (current == projectPage) {
        routed(pages->route());
    } else if (current == indexPage && pages->route() == "new") {
        creating.set(true);
        // Cleared, so that coming back to the page does not open the sheet again.
        pages->push(std::nullopt);
    }
    if (current != indexPage) facts_->refresh();
}

// Follows focus changes made outside this model. The new focus is noted on whatever page is
// current, but navigation happens only from the project page: to the Projects page when the focus
// is cleared, or to the newly focused project when it is not the one shown.
void ProjectsModel::focusChanged() {
    std::optional<std::string> focused = projects()->focused();
    if (focused == entered_) return;
    entered_ = focused;
    auto pages = scope_->pages();
    if (pages->current() != projectPage) return;
    if (!focused) {
        pages->show(std::string(indexPage));
    } else if (focused != page.peek()) {
        showProject(*focused);
        loadDocs(*focused);
        pages->show(std::string(projectPage), std::string(projectRoute) + *focused);
    }
}

void ProjectsModel::newProject() {
    scope_->pages()->show(std::string(indexPage));
    creating.set(true);
}

namespace {

// The parameters are taken by value because the coroutine outlives the call in loadDocs;
// references could dangle after the first suspension. The shared pointer keeps the model alive
// until the read ends.
rt::Task<void> readDocs(std::shared_ptr<ProjectsModel> model, std::string path, GitCommand git) {
    auto read = [path, git] { return ProjectFacts::read(path, true, git); };
    ProjectFacts facts = co_await rt::background(std::move(read));
    // Looked up after the wait, not before, so results stored for other folders in the meantime
    // are kept. Equal facts leave docs untouched, which spares its observers a change.
    const auto& known = model->docs.peek();
    if (auto found = known.find(path); found != known.end() && found->second == facts) co_return;
    auto updated = known;
    updated.insert_or_assign(path, std::move(facts));
    model->docs.set(std::move(updated));
}

}  // namespace

void ProjectsModel::loadDocs(const std::string& path) {
    // Not tied to the scope: a read under way finishes into this model.
    rt::spawn(MainThread::loop(), readDocs(shared_from_this(), path, git_));
}

void ProjectsModel::gitChanged(const std::string& path) {
    loadDocs(path);
    facts_->reload(path);
}

void ProjectsModel::open(const ThreadSummary& thread) {
    scope_->workspace()->openThread(thread.id, thread.folder, thread.title);
    scope_->pages()->show(std::string(PagesID::stage));
}

void ProjectsModel::newThread(const std::string& in) {
    auto access = projects();
    // newWorkspace is given no folder, so the focus is moved to the project before it is called.
    if (access->focused() != in) access->focus(in);
    scope_->workspace()->newWorkspace();
    scope_->pages()->show(std::string(PagesID::stage));
}

void ProjectsModel::chooseProjects() { scope_->showSettings(); }

void ProjectsModel::setTint(ProjectTint tint, const std::string& path) { projects()->setTint(tint, path); }

std::shared_ptr<ProjectsAccess> ProjectsModel::projects() const { return scope_->projects(); }

std::vector<Project> ProjectsModel::all() const {
    revision.get();
    std::vector<Project> shown = projects()->shown();
    // Base projects are left out here, while every() returns the host's full list.
    std::erase_if(shown, [](const Project& project) { return project.isBase; });
    return shown;
}

std::vector<Project> ProjectsModel::every() const {
    revision.get();
    return projects()->all();
}

std::optional<std::string> ProjectsModel::focused() const {
    revision.get();
    return projects()->focused();
}

std::vector<std::string> ProjectsModel::patterns() const {
    revision.get();
    return projects()->patterns().value_or(std::vector<std::string>{});
}

ProjectTint ProjectsModel::tint(const std::string& path) const {
    revision.get();
    return projects()->tint(path);
}

std::string ProjectsModel::newProjectParent() const {
    for (const std::string& pattern : patterns()) {
        if (!pattern.ends_with("/*")) continue;
        std::string parent = pattern.substr(0, pattern.size() - 2);
        if (parent.find('*') == std::string::npos) return parent;
    }
    return "~";
}

std::string ProjectsModel::name(std::string_view path) { return lastPathComponent(path); }

std::string ProjectsModel::tilde(std::string_view path) { return base::abbreviatingHome(std::string(path)); }

}  // namespace vexo::workbench
