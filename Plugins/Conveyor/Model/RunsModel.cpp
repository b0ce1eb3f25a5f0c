// The runs model: the folder in focus, the repository lookup, the sign-in, the section's state,
// the web addresses, picking a run and opening its log.

#include "Model/RunsModel.h"

#include "Model/LogTabState.h"
#include "Model/RepositoryLookup.h"
#include "Model/TaskEnd.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectOnScreen.h"
#include "Kit/Projects.h"
#include "Kit/TabStates.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

#include "Runtime/Background.h"

#include <algorithm>
#include <filesystem>

namespace vexo::conveyor {

namespace {

// Keeps `source` in step with the folder on screen and the sign-in, and the run values in step
// with `source`. refocus() and accountChanged() lead to resolve(), which spawns lookup(); that
// runs git on a background thread and gives its result to set(). set() is where the old
// repository's runs, detail, pick and error are dropped and polling restarts. `resolving_` holds
// the current lookup and `poller_` the polling, and stop() cancels both. The remaining methods
// derive web addresses, messages and the sidebar section from this state.
std::optional<std::string> settingText(PluginScope& scope, const std::string& key) {
    std::optional<SettingValue> value = scope.coreSetting(key);
    std::optional<std::string> text = value ? value->asString() : std::nullopt;
    // An empty setting counts as unset, so the callers' chains of fallbacks move on to the next
    // key.
    if (text && text->empty()) text.reset();
    return text;
}

}  // namespace

std::shared_ptr<RunsModel> RunsModel::make(std::shared_ptr<PluginScope> scope, GitCommand git) {
    return std::make_shared<RunsModel>(Key{}, std::move(scope), std::move(git));
}

RunsModel::RunsModel(Key, std::shared_ptr<PluginScope> scope, GitCommand git)
    : tick(MainThread::loop().clock().wallNow()), scope_(std::move(scope)), git_(std::move(git)) {
    // Seeded here because accountChanged() compares the new sign-in state with the one held
    // before.
    signIn.set(account().state());
}

RunsModel::~RunsModel() { stop(); }

// The limit holds for each git run, and a lookup makes up to two, so it may take about 20 seconds.
GitCommand RunsModel::defaultGit() { return GitCommand(std::string(GitCommand::defaultProgram), lookupLimit); }

PluginAccount RunsModel::account() const { return scope_->account(); }

base::Date RunsModel::now() const { return MainThread::loop().clock().wallNow(); }

// Relies on the service listing the newest run first.
std::optional<WorkflowRun> RunsModel::latest() const {
    const auto& list = runs.get();
    if (list.empty()) return std::nullopt;
    return list.front();
}

bool RunsModel::anyOpen() const {
    return std::ranges::any_of(runs.get(), [](const WorkflowRun& run) { return run.state().isOpen(); });
}

std::optional<SidebarSectionState> RunsModel::section() {
    // The section needs a repository, a sign-in and at least one run; without any one of them
    // there is none.
    if (!repo() || !signedIn() || runs.get().empty()) return std::nullopt;
    SidebarSectionState state;
    // Counts open runs only: with three runs of which one is open, the badge is 1.
    state.badge = std::ranges::count_if(runs.get(), [](const WorkflowRun& run) { return run.state().isOpen(); });
    // The sidebar keeps this action, so it holds the model weakly and does nothing once the model
    // is gone.
    std::weak_ptr<RunsModel> weak = weak_from_this();
    state.action = SidebarSectionAction{"Run Workflow", "play", [weak] {
                                            if (auto model = weak.lock()) model->dispatch();
                                        }};
    return state;
}

void RunsModel::refocus() {
    std::optional<std::string> folder = projectOnScreen(*scope_);
    // The same folder starts no new lookup and leaves one under way alone.
    if (folder == folder_) return;
    folder_ = std::move(folder);
    resolve();
}

void RunsModel::accountChanged() {
    // Read before signIn is overwritten, since only a change between signed in and signed out
    // repeats the lookup. After a sign-out, that lookup ends in set(), which then clears the runs.
    bool was = signedIn();
    signIn.set(account().state());
    if (signedIn() != was) resolve();
}

// Lists the git host, then the web host. The signed-in account's origins come first, and the
// settings fill in where an origin is absent or has no host. With no account and only
// "vexo.forgely.api" set, both entries are that setting's host, and the duplicate does no harm to
// matching.
std::vector<std::string> RunsModel::hosts() {
    std::optional<URL> git, web;
    if (std::optional<Account> current = account().current()) {
        git = current->origins.git;
        web = current->origins.web;
    }
    std::optional<std::string> defaultWeb = settingText(*scope_, "vexo.forgely.web");
    if (!defaultWeb) defaultWeb = settingText(*scope_, "vexo.forgely.api");
    std::optional<std::string> defaultGit = settingText(*scope_, "vexo.forgely.git");
    if (!defaultGit) defaultGit = defaultWeb;
    std::vector<std::string> hosts;
    auto add = [&](const std::optional<URL>& origin, const std::optional<std::string>& fallback) {
        std::string host = origin ? origin->host() : "";
        if (host.empty() && fallback) host = URL(*fallback).host();
        if (!host.empty()) hosts.push_back(std::move(host));
    };
    add(git, defaultGit);
    add(web, defaultWeb);
    return hosts;
}

void RunsModel::resolve() {
    // Comes before the folder check, so that a lookup for the old folder is cancelled even when no
    // folder is left.
    if (resolving_) resolving_->cancel();
    resolving_.reset();
    if (!folder_) {
        set(RunsSource::none());
        return;
    }
    resolving_.emplace();
    // hosts() reads the account and settings here on the main loop; the lookup gets copies and
    // needs nothing of the model while git runs.
    rt::spawn(MainThread::loop(), lookup(weak_from_this(), *folder_, hosts(), git_), resolving_->token(),
              endQuietly);
}

rt::Task<void> RunsModel::lookup(std::weak_ptr<RunsModel> weak, std::string folder, std::vector<std::string> hosts,
                                 GitCommand git) {
    auto find = [folder, hosts, git] { return findRepository(folder, hosts, git); };
    RunsSource found = co_await rt::background(std::move(find));
    // The model may have gone while git ran, and the result is then dropped.
    if (auto model = weak.lock()) model->set(std::move(found));
}

void RunsModel::set(RunsSource next) {
    // Compared before `source` is overwritten. Another folder or branch of the same repository
    // keeps the runs already loaded.
    bool changed = next.repo() != source.peek().repo();
    source.set(next);
    if (changed || !signedIn()) {
        runs.set({});
        detail.set(std::nullopt);
        pickedRun.set(std::nullopt);
        error.set(std::nullopt);
        loaded.set(false);
    }
    std::string message = "none";
    if (const auto* away = next.as<RunsSource::NotOnForgely>()) message = "not hosted: " + away->folder;
    if (const auto* repo = next.as<RunsSource::Repo>())
        message = repo->repo.fullName() + " at " + repo->folder + " on " + repo->branch.value_or("?");
    scope_->log("runs.source", message);
    // Restarted on every call, even when the repository is the same.
    restartPolling();
}

std::optional<URL> RunsModel::webOrigin() const {
    // An account's web origin wins; otherwise the settings are tried in the same order as for the
    // web host in hosts().
    if (std::optional<Account> current = account().current()) return current->origins.web;
    std::optional<std::string> web = settingText(*scope_, "vexo.forgely.web");
    if (!web) web = settingText(*scope_, "vexo.forgely.api");
    if (!web) return std::nullopt;
    return URL(*web);
}

// Checks from the outermost cause inward: no project, then no hosted repository, then no sign-in.
// An empty answer means that a repository is known and the user is signed in.
std::optional<std::string> RunsModel::unreachable() const {
    const RunsSource& now = source.peek();
    if (now.as<RunsSource::None>()) return "Open a project to see its workflow runs.";
    if (const auto* other = now.as<RunsSource::NotOnForgely>())
        return std::filesystem::path(other->folder).filename().string() + " has no repository on Forgely.";
    if (!signIn.peek().as<SignInState::SignedIn>()) return "Not signed in to Forgely.";
    return std::nullopt;
}

std::optional<URL> RunsModel::webURL(const std::optional<WorkflowRun>& run) const {
    std::optional<ForgelyRepo> repository = source.peek().repo();
    std::optional<URL> origin = webOrigin();
    if (!repository || !origin) return std::nullopt;
    std::string text = origin->string();
    while (text.ends_with('/')) text.pop_back();
    // The origin's trailing slashes are gone by now, so none is doubled. Owner "me", name "app"
    // and run number 42 give "/me/app/actions/runs/42": web pages go by the run's number, API
    // paths by its id.
    text += "/" + segment(repository->owner) + "/" + segment(repository->name) + "/actions";
    if (run) text += "/runs/" + std::to_string(run->number);
    return URL(text);
}

void RunsModel::pick(const WorkflowRun& run) {
    const auto& list = runs.peek();
    // Picking the first run stores no id, so the selection stays with whichever run is first as
    // new ones arrive.
    if (!list.empty() && list.front().id == run.id) pickedRun.set(std::nullopt);
    else pickedRun.set(run.id);
    // A detail of another run is dropped at once, so it is not shown for the newly picked one.
    if (detail.peek() && detail.peek()->run.id != run.id) detail.set(std::nullopt);
    restartPolling();
}

void RunsModel::openLog(const WorkflowRun& run) {
    std::optional<ForgelyRepo> repository = source.peek().repo();
    if (!repository) return;
    // The values follow the struct's member order. Several are texts, so a swap would still
    // compile.
    LogTabState state{repository->owner, repository->name, run.id, run.number, run.title()};
    std::optional<Data> bytes;
    try {
        bytes = encodeJSON(state);
    } catch (const EncodingError&) {
    }
    // If encoding failed, the tab opens without a state, and logTab() then shows lostRunText.
    scope_->workspace()->openTab(scope_->qualify("log"), bytes, TabPlacement::splitRight);
}

// Also run by the destructor, so it must cope with being called twice: each source is checked
// first and reset after its cancel.
void RunsModel::stop() {
    if (poller_) poller_->cancel();
    poller_.reset();
    if (resolving_) resolving_->cancel();
    resolving_.reset();
}

}  // namespace vexo::conveyor
