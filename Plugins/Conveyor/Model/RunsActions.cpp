// Dispatch, cancel and re-run: the requests, the choice of workflow, the log and the failures.

#include "Model/RunsModel.h"

#include "API/FailureText.h"
#include "API/RunsPaths.h"
#include "Model/TaskEnd.h"

#include "Base/Uuid.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include <algorithm>

namespace vexo::conveyor {

// Sends the user's commands for workflow runs: starting one, cancelling one and running one again.
// dispatch() and act() check on the main loop that there is a repository and spawn a coroutine for
// the requests. On success that coroutine writes a log entry and restarts polling, so that the
// list catches up; on failure it puts the text into `error`. The coroutines take the repository
// and run by value, because `source` and the run list may change while a request is under way.
void RunsModel::dispatch() {
    const auto* repository = source.peek().as<RunsSource::Repo>();
    if (!repository) {
        // unreachable() words the reason, for example "app has no repository on Forgely." for the
        // folder /work/app.
        scope_->refuse(unreachable().value_or("Not signed in to Forgely."));
        return;
    }
    // The task shares ownership of the model and gets an empty token, so neither `poller_` nor
    // `resolving_` cancels it.
    rt::spawn(MainThread::loop(), dispatching(shared_from_this(), repository->repo, repository->branch), {},
              endQuietly);
}

rt::Task<void> RunsModel::dispatching(std::shared_ptr<RunsModel> model, ForgelyRepo repo,
                                      std::optional<std::string> branch) {
    PluginAccount account = model->account();
    try {
        rt::Task<std::vector<WorkflowFile>> listing =
            account.json<std::vector<WorkflowFile>>("GET", paths::workflows(repo));
        std::vector<WorkflowFile> files = co_await std::move(listing);
        // Takes the first match in the service's order; further workflows that accept manual runs
        // are not offered.
        auto chosen = std::ranges::find_if(files, [](const WorkflowFile& file) {
            return file.dispatch && file.state == "active";
        });
        if (chosen == files.end()) {
            model->error.set("No workflow in " + repo.fullName() + " accepts manual runs (on: workflow_dispatch).");
            model->scope_->refuse(*model->error.peek());
            co_return;
        }
        // Without a known branch, as with a detached head, the run is asked for on "main". Each
        // request carries a fresh random id.
        DispatchBody body{branch.value_or("main"), base::Uuid::random().toLowercaseString()};
        rt::Task<WorkflowRun> sending =
            account.json<WorkflowRun>("POST", paths::dispatches(repo, chosen->file()), body);
        WorkflowRun started = co_await std::move(sending);
        model->scope_->log("runs.dispatch",
                           "#" + std::to_string(started.number) + " " + chosen->path + " on " + body.ref);
        // As in pick(), no picked id stands for the first run in the list.
        model->pickedRun.set(std::nullopt);
        model->restartPolling();
    } catch (const rt::CancelledError&) {
        throw;
    } catch (const std::exception& failure) {
        model->error.set(failureText(failure));
    }
}

void RunsModel::cancel(const WorkflowRun& run) { act(run, "cancel"); }

void RunsModel::rerun(const WorkflowRun& run) { act(run, "rerun"); }

// `verb` is both the last path segment and the end of the log key: "cancel" posts to the run's
// "/cancel" and logs "runs.cancel". Without a repository nothing happens and no message appears,
// unlike dispatch().
void RunsModel::act(const WorkflowRun& run, std::string verb) {
    std::optional<ForgelyRepo> repository = source.peek().repo();
    if (!repository) return;
    rt::spawn(MainThread::loop(), acting(shared_from_this(), std::move(*repository), run, std::move(verb)), {},
              endQuietly);
}

rt::Task<void> RunsModel::acting(std::shared_ptr<RunsModel> model, ForgelyRepo repo, WorkflowRun run,
                                 std::string verb) {
    try {
        // The path takes the run's id; its number serves only the log entry below.
        rt::Task<Data> sending = model->account().call("POST", paths::runAction(repo, run.id, verb));
        co_await std::move(sending);
        model->scope_->log("runs." + verb, "#" + std::to_string(run.number));
        model->restartPolling();
    } catch (const rt::CancelledError&) {
        // Passed on so that a cancelled request does not appear as a failure in `error`.
        throw;
    } catch (const std::exception& failure) {
        model->error.set(failureText(failure));
    }
}

}  // namespace vexo::conveyor
