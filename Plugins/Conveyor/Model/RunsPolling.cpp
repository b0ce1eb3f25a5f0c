// The runs model's polling: the loop with its waits and ticks, one poll of the runs list and the
// followed run's detail, the change log and the failure rule.

#include "Model/RunsModel.h"

#include "API/FailureText.h"
#include "API/RunsPaths.h"
#include "Model/TaskEnd.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Runtime/Sleep.h"

#include <algorithm>
#include <map>

namespace vexo::conveyor {

// Keeps at most one live polling task per model: a restart cancels the previous token, then spawns
// a loop for the repository in focus at that moment. The loop runs one poll, waits in short steps
// and repeats, holding the model weakly while it sleeps. A poll fetches the list first, then the
// detail of the run it follows, and closes through finishPoll or failed. A cancelled loop may
// still be suspended in a request when its successor starts, so poll checks the token again after
// each request before it stores a result.
void RunsModel::restartPolling() {
    if (poller_) poller_->cancel();
    poller_.reset();
    std::optional<ForgelyRepo> repository = source.peek().repo();
    if (!repository || !signedIn()) return;
    poller_.emplace();
    rt::CancellationToken token = poller_->token();
    rt::spawn(MainThread::loop(), pollLoop(weak_from_this(), std::move(*repository), token), token, endQuietly);
}

rt::Task<void> RunsModel::pollLoop(std::weak_ptr<RunsModel> weak, ForgelyRepo repo, rt::CancellationToken token) {
    rt::MainLoop& loop = MainThread::loop();
    for (;;) {
        if (token.isCancelled()) co_return;
        rt::Clock::Duration wait;
        {
            // The strong reference lasts for this block alone, so the sleeps below do not keep the
            // model alive.
            std::shared_ptr<RunsModel> model = weak.lock();
            if (!model) co_return;
            rt::Task<void> polling = poll(model, repo, token);
            co_await std::move(polling);
            const auto& followed = model->detail.peek();
            // After a failed poll both values are still the last ones known, so the pace stays at
            // 2 seconds if a run was open then.
            bool open = model->anyOpen() || (followed && followed->run.state().isOpen());
            wait = open ? rt::Clock::Duration(openInterval) : rt::Clock::Duration(idleInterval);
        }
        const rt::Clock::MonotonicTime deadline = loop.clock().monotonicNow() + wait;
        // Steps of at most one second let the loop notice a cancel early and advance the tick.
        // With 400 ms left the step is 400 ms, so the wait does not run a full step past its
        // deadline.
        while (loop.clock().monotonicNow() < deadline && !token.isCancelled()) {
            rt::Clock::Duration left = deadline - loop.clock().monotonicNow();
            co_await rt::sleep(loop, std::min<rt::Clock::Duration>(left, std::chrono::seconds(1)));
            std::shared_ptr<RunsModel> model = weak.lock();
            if (!model) co_return;
            if (model->anyOpen()) model->tick.set(model->now());
        }
    }
}

rt::Task<void> RunsModel::poll(std::shared_ptr<RunsModel> model, ForgelyRepo repo, rt::CancellationToken token) {
    // The focus may move during a request; a late answer must not be stored under another
    // repository.
    auto current = [&] { return !token.isCancelled() && model->source.peek().repo() == repo; };
    PluginAccount account = model->account();
    std::vector<WorkflowRun> list;
    try {
        rt::Task<std::vector<WorkflowRun>> listing =
            account.json<std::vector<WorkflowRun>>("GET", paths::runs(repo, pageSize));
        list = co_await std::move(listing);
    } catch (const rt::CancelledError&) {
        // Passed on so that a cancel is not shown as an error; it travels through pollLoop to
        // endQuietly.
        throw;
    } catch (const std::exception& failure) {
        if (!token.isCancelled()) model->failed(failureText(failure));
        co_return;
    }
    if (!current()) co_return;
    if (list != model->runs.peek()) {
        // Must come before the set, which replaces the old list that the comparison needs.
        model->logChanges(model->runs.peek(), list);
        // Stored as a copy, because `followed` below points into `list`.
        model->runs.set(list);
    }
    if (list.empty()) {
        model->detail.set(std::nullopt);
        model->finishPoll();
        co_return;
    }
    const WorkflowRun* followed = &list.front();
    // A picked run that is no longer listed falls back to the first one. The pick itself stays, so
    // the run is followed again if it returns.
    if (const auto& picked = model->pickedRun.peek()) {
        auto found = std::ranges::find(list, *picked, &WorkflowRun::id);
        if (found != list.end()) followed = &*found;
    }
    const auto& known = model->detail.peek();
    // The detail of a run that is no longer open is fetched once and then kept; another run or a
    // changed status fetches it again.
    bool keep = known && known->run.id == followed->id && !followed->state().isOpen() &&
                known->run.status == followed->status;
    if (!keep) {
        std::string path = paths::run(repo, followed->id);
        try {
            rt::Task<RunDetail> fetching = account.json<RunDetail>("GET", std::move(path));
            RunDetail fetched = co_await std::move(fetching);
            if (!current()) co_return;
            model->detail.set(std::move(fetched));
        } catch (const rt::CancelledError&) {
            throw;
        } catch (const std::exception& failure) {
            if (!token.isCancelled()) model->failed(failureText(failure));
            co_return;
        }
    }
    model->finishPoll();
}

void RunsModel::finishPoll() {
    error.set(std::nullopt);
    loaded.set(true);
    base::Date at = now();
    lastPoll.set(at);
    tick.set(at);
}

void RunsModel::failed(const std::string& text) {
    // A failure that repeats with the same text is logged once. A good poll clears `error`, so the
    // same text after it is logged anew.
    if (error.peek() != text) {
        error.set(text);
        scope_->log("runs.error", text);
    }
    loaded.set(true);
    base::Date at = now();
    lastPoll.set(at);
    tick.set(at);
}

void RunsModel::logChanges(const std::vector<WorkflowRun>& old, const std::vector<WorkflowRun>& now) {
    std::map<std::string, std::string> before;
    for (const WorkflowRun& run : old) before.emplace(run.id, run.status);
    for (const WorkflowRun& run : now) {
        auto found = before.find(run.id);
        if (found != before.end() && found->second == run.status) continue;
        // On a first poll the old list is empty, so each run is logged as new. Run 7 titled Build
        // going from status a to b gives "#7 Build a → b"; a run that left the list is not logged.
        std::string was = found == before.end() ? "new" : found->second;
        scope_->log("runs.run", "#" + std::to_string(run.number) + " " + run.title() + " " + was + " \u2192 " +
                                    run.status);
    }
}

}  // namespace vexo::conveyor
