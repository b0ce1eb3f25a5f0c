#pragma once

// The pull-request section's one model. Per project folder it keeps the last result of a refresh
// (`ProjectPulls`), fetches again only for the project last shown and only within the age limits
// (45 s when the section is shown or the project page entered, 120 s on the 30-second poll while
// the project page stays current), and answers the views: the thread and the lane that work on a
// pull request's branch. Made once per activation and held through std::shared_ptr; a running
// refresh holds it until it has stored its result. Main thread.

#include "ProjectLookup.h"
#include "PullRequestFetch.h"
#include "ThreadsByFolder.h"

#include "Kit/Forward.h"
#include "Kit/Threads.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Clock.h"
#include "Runtime/Observable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vexo::mergeway {

// A project after its last refresh.
struct ProjectPulls {
    std::optional<GitHubRepo> repo;  // nothing: no usable GitHub remote, and nothing was fetched
    std::vector<PullRequest> open;
    std::int64_t total = 0;
    LaneMap lanes;
    base::Date fetched = distantPast;  // when the local lookup of the refresh ended

    friend bool operator==(const ProjectPulls&, const ProjectPulls&) = default;
};

class PullRequestStore : public std::enable_shared_from_this<PullRequestStore> {
public:
    using Failure = FetchFailure;

    static constexpr std::string_view projectPage = "projects.project";
    static constexpr std::int64_t shown = PullRequestFetch::shown;
    static constexpr std::chrono::seconds showAge{45};
    static constexpr std::chrono::seconds pollAge{120};
    static constexpr std::chrono::seconds pollInterval{30};

    // `git` runs the local lookups; tests pass a stand-in that counts runs.
    explicit PullRequestStore(std::shared_ptr<PluginScope> scope, GitCommand git = ProjectLookup::git());
    PullRequestStore(const PullRequestStore&) = delete;
    PullRequestStore& operator=(const PullRequestStore&) = delete;

    // Project folder path, exactly as the host passes it, to its last refresh. Observed.
    const rt::Observable<std::map<std::string, ProjectPulls>>& projects() const { return projects_; }
    // Goes up by one on every change of the host's thread list. Observed.
    const rt::Observable<std::int64_t>& threadsRevision() const { return threadsRevision_; }
    const std::shared_ptr<PluginScope>& scope() const { return scope_; }

    // Follows the host's thread list and starts the poll.
    void start();
    // Ends the poll.
    void stop();
    // The section's visibility test: whether the project has open pull requests. A newly asked
    // path schedules a refresh (queued, so nothing changes while a view is evaluated).
    bool shows(const std::string& project);
    // The project page was entered: refreshes the last shown project when its data is old.
    void pageShown();
    // Refreshes the project unless its refresh runs or its data is younger than `olderThan`.
    void refresh(const std::string& project, std::chrono::seconds olderThan);

    // The first thread of the host's list working in the pull request's lane (or below it); never
    // for a pull request from a fork. Reading it follows the thread list, which is indexed again
    // after each change of it.
    std::optional<ThreadSummary> thread(const PullRequest& pr, const std::string& project) const;
    // The name of the lane that has the pull request's branch; never for a pull request from a fork.
    std::optional<std::string> lane(const PullRequest& pr, const std::string& project) const;
    // Opens the thread in the workspace and shows the stage.
    void open(const ThreadSummary& thread);

    // Stores a refresh's result as a refresh would.
    void storeForTesting(const std::string& project, ProjectPulls pulls);
    // Whether a refresh of the project runs now.
    bool isRefreshingForTesting(const std::string& project) const { return inFlight_.contains(project); }

private:
    static rt::Task<void> runRefresh(std::shared_ptr<PullRequestStore> self, std::string project);
    static rt::Task<void> poll(std::weak_ptr<PullRequestStore> weak, rt::CancellationToken token);
    std::optional<std::string> laneFolder(const PullRequest& pr, const std::string& project) const;
    base::Date now() const;

    std::shared_ptr<PluginScope> scope_;
    GitCommand git_;
    rt::Observable<std::map<std::string, ProjectPulls>> projects_;
    rt::Observable<std::int64_t> threadsRevision_{0};
    std::set<std::string> inFlight_;
    std::optional<std::string> lastShown_;
    std::optional<rt::CancellationSource> poller_;
    mutable std::optional<std::pair<std::int64_t, ThreadsByFolder>> threadIndex_;  // at that revision
};

}  // namespace vexo::mergeway
