// The pull-request store: when to refresh a project, the refresh itself, and the lookups of a
// pull request's lane and thread.

#include "PullRequestStore.h"

#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Workspace.h"

#include "Runtime/Background.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Sleep.h"

#include <filesystem>
#include <utility>

namespace vexo::mergeway {

PullRequestStore::PullRequestStore(std::shared_ptr<PluginScope> scope, GitCommand git)
    : scope_(std::move(scope)), git_(std::move(git)) {}

void PullRequestStore::start() {
    // The callback holds the store weakly, so the subscription does not keep it alive.
    // weak_from_this works only once a shared_ptr owns the store, which is why this is not done in
    // the constructor.
    scope_->onThreadsChange([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->threadsRevision_.set(self->threadsRevision_.peek() + 1);
    });
    // A poll from an earlier start is cancelled first, so two loops never refresh side by side.
    stop();
    poller_.emplace();
    rt::spawn(MainThread::loop(), poll(weak_from_this(), poller_->token()), poller_->token());
}

void PullRequestStore::stop() {
    // With no poll running this does nothing, which start relies on at its first call.
    if (poller_) poller_->cancel();
    poller_.reset();
}

// The loop holds the store weakly while it sleeps and locks it only for the work after each sleep.
// The store can thus be destroyed between ticks, and the next wake-up ends the loop.
rt::Task<void> PullRequestStore::poll(std::weak_ptr<PullRequestStore> weak, rt::CancellationToken token) {
    rt::MainLoop& loop = MainThread::loop();
    for (;;) {
        try {
            co_await rt::sleep(loop, pollInterval);
        } catch (const rt::CancelledError&) {
            // the check below ends the loop
        }
        auto self = weak.lock();
        if (!self || token.isCancelled()) co_return;
        // A tick only offers a refresh; the age limit decides. Data 100 s old at one tick is left
        // alone, and at the next, 130 s old, it is fetched again.
        if (self->lastShown_ && self->scope_->pages()->current() == projectPage)
            self->refresh(*self->lastShown_, pollAge);
    }
}

bool PullRequestStore::shows(const std::string& project) {
    if (lastShown_ != project) {
        // Set before the post, so further calls for the same path queue nothing more. The lambda
        // takes its own copy of the path because it runs after this call has returned.
        lastShown_ = project;
        MainThread::loop().post([weak = weak_from_this(), project] {
            if (auto self = weak.lock()) self->refresh(project, showAge);
        });
    }
    // get, unlike the peek in refresh, makes the calling view follow the map, so the section can
    // appear once a refresh stores its result.
    const auto& all = projects_.get();
    auto entry = all.find(project);
    return entry != all.end() && !entry->second.open.empty();
}

void PullRequestStore::pageShown() {
    if (lastShown_) refresh(*lastShown_, showAge);
}

base::Date PullRequestStore::now() const { return MainThread::loop().clock().wallNow(); }

void PullRequestStore::refresh(const std::string& project, std::chrono::seconds olderThan) {
    if (inFlight_.contains(project)) return;
    const auto& all = projects_.peek();
    // A project without an entry is always fetched. The comparison is strict, so data exactly as
    // old as the limit is fetched again.
    if (auto entry = all.find(project); entry != all.end() && now() - entry->second.fetched < olderThan) return;
    // Marked before the task is spawned, so a second call finds the mark even if the task has not
    // begun.
    inFlight_.insert(project);
    rt::spawn(MainThread::loop(), runRefresh(shared_from_this(), project));
}

// The shared pointer and the path are held by value in the coroutine frame, so both last across
// the suspensions below. Each way out has to erase the path from inFlight_, or the project would
// never refresh again.
rt::Task<void> PullRequestStore::runRefresh(std::shared_ptr<PullRequestStore> self, std::string project) {
    ProjectPulls next;
    GitCommand git = self->git_;
    // Runs on a background thread, so it works on copies of the path and the git command and does
    // not touch the store, which belongs to the main thread.
    auto lookup = [project, git] { return std::pair(ProjectLookup::repo(project, git), ProjectLookup::lanes(project, git)); };
    try {
        std::pair<std::optional<GitHubRepo>, LaneMap> local = co_await rt::background(std::move(lookup));
        next.repo = std::move(local.first);
        next.lanes = std::move(local.second);
    } catch (const rt::CancelledError&) {
        // The pool was shut down on the way out of the process; nobody reads the store any more.
        self->inFlight_.erase(project);
        co_return;
    }
    // Taken before gh runs and kept even if the fetch fails, so a failure also waits out the age
    // limit before the next try.
    next.fetched = self->now();

    if (next.repo) {
        std::shared_ptr<PluginScope> scope = self->scope_;
        ProcessRunner run = [scope](ProcessRequest request) { return scope->run(std::move(request)); };
        FetchResult fetched = co_await PullRequestFetch::fetch(*next.repo, std::move(run));
        if (auto* list = std::get_if<PullRequestList>(&fetched)) {
            next.open = std::move(list->open);
            next.total = list->total;
        } else {
            const FetchFailure& failure = std::get<FetchFailure>(fetched);
            self->scope_->log("pull-requests.failed", next.repo->owner + "/" + next.repo->name + ": " + failure.message);
            // After a failed fetch the earlier list and total are carried over, while the
            // repository and lanes are the new ones. The map is read only now, after the last
            // suspension, so the entry is the current one.
            const auto& all = self->projects_.peek();
            if (auto entry = all.find(project); entry != all.end()) {
                next.open = entry->second.open;
                next.total = entry->second.total;
            }
        }
    }
    // Without a GitHub remote this stores an empty list, which makes shows false. The in-flight
    // mark goes only after the result is in place.
    self->projects_.update([&](std::map<std::string, ProjectPulls>& all) { all[project] = std::move(next); });
    self->inFlight_.erase(project);
}

void PullRequestStore::storeForTesting(const std::string& project, ProjectPulls pulls) {
    projects_.update([&](std::map<std::string, ProjectPulls>& all) { all[project] = std::move(pulls); });
}

std::optional<std::string> PullRequestStore::laneFolder(const PullRequest& pr, const std::string& project) const {
    // A fork's branch can share its name with a local one, "main" for example, and would otherwise
    // match an unrelated lane.
    if (pr.fromFork) return std::nullopt;
    const auto& all = projects_.peek();
    auto entry = all.find(project);
    if (entry == all.end()) return std::nullopt;
    auto lane = entry->second.lanes.find(pr.branch);
    if (lane == entry->second.lanes.end()) return std::nullopt;
    return lane->second;
}

std::optional<std::string> PullRequestStore::lane(const PullRequest& pr, const std::string& project) const {
    std::optional<std::string> folder = laneFolder(pr, project);
    if (!folder) return std::nullopt;
    // The last part of the path is the lane's name: ".lane/trees/fix" gives "fix".
    return std::filesystem::path(*folder).filename().string();
}

std::optional<ThreadSummary> PullRequestStore::thread(const PullRequest& pr, const std::string& project) const {
    // Read before the early return, so a view follows the thread list even while the pull request
    // has no lane.
    const std::int64_t revision = threadsRevision_.get();
    std::optional<std::string> folder = laneFolder(pr, project);
    if (!folder) return std::nullopt;
    // The index is built once per revision and shared by the lookups of all pull requests. Any
    // change of the thread list raises the revision and so makes the next lookup build it again.
    if (!threadIndex_ || threadIndex_->first != revision)
        threadIndex_.emplace(revision, ThreadsByFolder(scope_->threads()->all()));
    return threadIndex_->second.first(*folder);
}

void PullRequestStore::open(const ThreadSummary& thread) {
    scope_->workspace()->openThread(thread.id, thread.folder, thread.title);
    scope_->pages()->show(std::string(PagesID::stage));
}

}  // namespace vexo::mergeway
