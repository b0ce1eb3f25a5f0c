#pragma once

// The one model of the workflow-runs plug-in. It follows the folder in focus (the focused session
// or chat tab's folder, else the stage thread's, else the focused project, each widened to its
// project), finds that folder's repository on Forgely off the main thread, and while a repository
// is in focus and the account is signed in polls its recent runs and the followed run's jobs:
// every 2 seconds while something runs, every 15 seconds otherwise, ticking each second while a run
// is open. It opens log tabs, gives the service's web addresses and the sidebar section's state,
// and dispatches, cancels and re-runs. Failures are kept as `error`, never thrown.
//
// Each observed field tells its observers only of real changes. Main thread only; made through
// make(); the plug-in calls stop() when its scope goes.

#include "API/Workflows.h"
#include "Model/RunsSource.h"

#include "Kit/Account.h"
#include "Kit/GitCommand.h"
#include "Kit/SidebarSection.h"
#include "Kit/URL.h"

#include "Runtime/Cancellation.h"
#include "Runtime/Observable.h"
#include "Runtime/Task.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {
class PluginScope;
}

namespace vexo::conveyor {

class RunsModel : public std::enable_shared_from_this<RunsModel> {
    struct Key {};

public:
    static constexpr std::chrono::seconds openInterval{2};
    static constexpr std::chrono::seconds idleInterval{15};
    static constexpr int pageSize = 20;

    // `git` runs the repository lookups (a shim stands in for it in tests).
    static std::shared_ptr<RunsModel> make(std::shared_ptr<PluginScope> scope, GitCommand git = defaultGit());
    RunsModel(Key, std::shared_ptr<PluginScope> scope, GitCommand git);
    ~RunsModel();
    RunsModel(const RunsModel&) = delete;
    RunsModel& operator=(const RunsModel&) = delete;

    static GitCommand defaultGit();

    rt::Observable<RunsSource> source{RunsSource::none()};
    rt::Observable<std::vector<WorkflowRun>> runs;
    rt::Observable<std::optional<RunDetail>> detail;
    rt::Observable<std::optional<std::string>> pickedRun;
    rt::Observable<std::optional<std::string>> error;
    rt::Observable<std::optional<base::Date>> lastPoll;
    rt::Observable<bool> loaded{false};
    rt::Observable<base::Date> tick;
    rt::Observable<SignInState> signIn;

    PluginAccount account() const;
    bool signedIn() const { return signIn.get().as<SignInState::SignedIn>() != nullptr; }
    std::optional<ForgelyRepo> repo() const { return source.get().repo(); }
    std::optional<WorkflowRun> latest() const;
    bool anyOpen() const;
    // The "runs" section's header: with a repository, a sign-in and runs listed, the count of open
    // runs and the "Run Workflow" action.
    std::optional<SidebarSectionState> section();

    // Re-reads the folder in focus and looks its repository up when it changed.
    void refocus();
    // Re-reads the sign-in; looks the repository up again when signed in or out.
    void accountChanged();
    // The repository's runs page, or one run's page (by its number); none without a repository.
    std::optional<URL> webURL(const std::optional<WorkflowRun>& run = std::nullopt) const;
    // Follows the run (the latest when it is the first listed).
    void pick(const WorkflowRun& run);
    // Opens a "log" tab for the run, split to the right.
    void openLog(const WorkflowRun& run);
    // Why the runs cannot be reached now (no folder in focus, a folder not on the service, no
    // sign-in); none with a repository and a sign-in.
    std::optional<std::string> unreachable() const;
    // Starts the first active workflow that accepts manual runs on the branch in focus; without a
    // repository the person is told why nothing starts.
    void dispatch();
    void cancel(const WorkflowRun& run);
    void rerun(const WorkflowRun& run);
    void pollNow() { restartPolling(); }
    // Cancels the polling and the lookup.
    void stop();

    // The hosts that count as the service: the git origin's, then the web origin's; the
    // application's settings stand in while signed out.
    std::vector<std::string> hosts();

private:
    void resolve();
    static rt::Task<void> lookup(std::weak_ptr<RunsModel> weak, std::string folder, std::vector<std::string> hosts,
                                 GitCommand git);
    void set(RunsSource source);
    void restartPolling();
    static rt::Task<void> pollLoop(std::weak_ptr<RunsModel> weak, ForgelyRepo repo, rt::CancellationToken token);
    static rt::Task<void> poll(std::shared_ptr<RunsModel> model, ForgelyRepo repo, rt::CancellationToken token);
    void logChanges(const std::vector<WorkflowRun>& old, const std::vector<WorkflowRun>& now);
    void failed(const std::string& text);
    void finishPoll();
    static rt::Task<void> dispatching(std::shared_ptr<RunsModel> model, ForgelyRepo repo,
                                      std::optional<std::string> branch);
    void act(const WorkflowRun& run, std::string verb);
    static rt::Task<void> acting(std::shared_ptr<RunsModel> model, ForgelyRepo repo, WorkflowRun run,
                                 std::string verb);
    std::optional<URL> webOrigin() const;
    base::Date now() const;

    std::shared_ptr<PluginScope> scope_;
    GitCommand git_;
    std::optional<std::string> folder_;
    std::optional<rt::CancellationSource> poller_;
    std::optional<rt::CancellationSource> resolving_;
};

}  // namespace vexo::conveyor
