// Run control: starting a run from its triggers unless one is going, a feed's run with its
// completion, stopping, recording a finished run with the newest twenty kept, and the notices each
// automation's level allows.

#include "Store/AutomationStore.h"

#include "Sessions/AgentSessions.h"

#include "Kit/PluginScope.h"
#include "Kit/Sessions.h"

#include "Base/TextShaping.h"

#include <chrono>

namespace vexo::clockwork {

namespace {

// Takes a run from its start to its stored record. run picks the trigger steps, makes a runner,
// puts it in runners_ and starts it; the runner's callbacks lead back to waiting and finished.
// finished stores and saves the record, answers the callback that fire left in onFinish_, then
// sends the notice. It leaves the runner in runners_, so run, fire and latest ask running() and
// not just whether an entry exists.
std::string noticeTitle(const Automation& automation) { return automation.name.empty() ? "Automation" : automation.name; }

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Returns false, with nothing started, when the automation does not exist, a run of it is going or
// there is no trigger step to start. True says only that the runner was started; how it ended
// comes through finished.
bool AutomationStore::run(const UUID& id, std::optional<std::vector<UUID>> triggers, bool scheduled,
                          std::map<UUID, std::string> payloads) {
    std::optional<Automation> automation = this->automation(id);
    auto going = runners_.peek().find(id);
    if (!automation || (going != runners_.peek().end() && going->second->running())) {
        scope_->log("busy", id.toString() + " scheduled: " + flag(scheduled));
        return false;
    }
    std::vector<UUID> chosen;
    // With no list given, manual steps win: one manual and one schedule step start only the manual
    // one. Without a manual step, every trigger step starts. A list given empty is not filled in
    // and ends at the return below.
    if (triggers) {
        chosen = std::move(*triggers);
    } else {
        for (const Node& step : automation->nodes)
            if (step.kind == NodeKind::manual) chosen.push_back(step.id);
        if (chosen.empty())
            for (const Node& step : automation->nodes)
                if (category(step.kind) == NodeCategory::trigger) chosen.push_back(step.id);
    }
    if (chosen.empty()) return false;

    // Agent sessions that earlier runs left idle are stopped; busy or unknown ones are left alone.
    if (auto stored = runs_.peek().find(id); stored != runs_.peek().end()) {
        std::shared_ptr<SessionsAccess> sessions = scope_->sessions();
        for (const Run& earlier : stored->second) {
            for (const std::string& session : earlier.sessions) {
                std::optional<SessionInfo> info = sessions->session(SessionID(session));
                if (info && info->activity.state() == SessionActivity::State::idle) sessions->stop(SessionID(session));
            }
        }
    }

    std::weak_ptr<AutomationStore> weak = weak_from_this();
    RunnerRequest request{*automation, scheduled, scope_,
                          [weak, id] {
                              if (auto self = weak.lock()) self->open(id);
                          },
                          [weak](Runner& runner) {
                              if (auto self = weak.lock()) self->finished(runner);
                          }};
    std::shared_ptr<Runner> runner = makers_.runner(std::move(request));
    runner->onWaiting = [weak, id](const Node& step, const Runner::Started& session) {
        if (auto self = weak.lock()) self->waiting(id, step, session);
    };
    // Entered before start, so that anything the runner calls back during start already finds it
    // here, and latest and stop can reach it.
    runners_.mutate([&](std::map<UUID, std::shared_ptr<Runner>>& runners) { runners[id] = runner; });
    scope_->log("run", id.toString() + " " + automation->name + ", scheduled: " + flag(scheduled) +
                           ", triggers: " + std::to_string(chosen.size()));
    runner->start(std::move(chosen), std::move(payloads));
    return true;
}

void AutomationStore::fire(const UUID& id, const UUID& trigger, std::string payload, std::function<void(bool)> done) {
    // run would refuse too, but onFinish_ must not be touched while a run is going: its entry may
    // belong to that run, and overwriting it would lose that caller's answer.
    auto going = runners_.peek().find(id);
    if (going != runners_.peek().end() && going->second->running()) {
        done(false);
        return;
    }
    // Set before run, in case the runner ends within start. Taken back if run refuses, so that a
    // later run does not answer this caller.
    onFinish_[id] = done;
    if (!run(id, std::vector<UUID>{trigger}, true, {{trigger, std::move(payload)}})) {
        onFinish_.erase(id);
        done(false);
    }
}

void AutomationStore::stop(const UUID& id) {
    auto found = runners_.peek().find(id);
    if (found == runners_.peek().end()) return;
    std::shared_ptr<Runner> runner = found->second;  // kept: stopping reports the end, which may replace it
    runner->cancel();
}

// A going run wins over the stored ones. Stored runs are oldest first, which makes back() the
// newest.
std::optional<Run> AutomationStore::latest(const UUID& id) const {
    auto runner = runners_.get().find(id);
    if (runner != runners_.get().end() && runner->second->running()) return runner->second->record();
    auto stored = runs_.get().find(id);
    if (stored == runs_.get().end() || stored->second.empty()) return std::nullopt;
    return stored->second.back();
}

std::optional<Run::Step> AutomationStore::thread(const Run& run) {
    // Searched from the end: with sessions at steps 1 and 3 of 4, step 3 is returned.
    for (auto step = run.steps.rbegin(); step != run.steps.rend(); ++step)
        if (step->session) return *step;
    return std::nullopt;
}

void AutomationStore::openThread(const Run::Step& step) {
    if (step.session) AgentSessions(scope_).show(*step.session, step.agent, step.folder);
}

void AutomationStore::finished(Runner& runner) {
    UUID id = runner.automation().id;
    std::optional<Automation> automation = this->automation(id);
    if (!automation) return;  // removed while it ran
    Run record = runner.record();
    runs_.mutate([&](std::map<UUID, std::vector<Run>>& runs) {
        std::vector<Run>& kept = runs[id];
        kept.push_back(std::move(record));
        // Drops from the front, where the oldest are: with Run::kept at 20, a 21st run removes
        // one.
        if (kept.size() > Run::kept) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(Run::kept));
    });
    saveRuns(id);
    bool failed = runner.failed();
    if (auto pending = onFinish_.find(id); pending != onFinish_.end()) {
        // Moved out and erased before the call, so that an entry the callback adds for the same
        // automation is not erased here.
        std::function<void(bool)> done = std::move(pending->second);
        onFinish_.erase(pending);
        done(!failed);
    }
    auto seconds = std::chrono::floor<std::chrono::seconds>(now() - runner.began()).count();
    scope_->log(failed ? "fail" : "done", id.toString() + " " + automation->name + ", " + std::to_string(seconds) + "s");
    // Asks for the record again because the first one was moved into runs_.
    notifyFinished(id, runner.record());
}

void AutomationStore::waiting(const UUID& id, const Node&, const Runner::Started& session) {
    std::optional<Automation> automation = this->automation(id);
    if (!automation || automation->notifyLevel() == Automation::Notify::off) return;
    scope_->notify("waiting-" + id.toString(), noticeTitle(*automation), "Waiting for you. Open the thread to answer it.",
                   [weak = weak_from_this(), session] {
                       if (auto self = weak.lock()) AgentSessions(self->scope_).show(session.session, session.agent, session.folder);
                   });
}

void AutomationStore::notifyFinished(const UUID& id, const Run& run) {
    std::optional<Automation> automation = this->automation(id);
    if (!automation) return;
    Automation::Notify level = automation->notifyLevel();
    if (level == Automation::Notify::off) return;
    std::optional<Run::Step> agent = thread(run);
    auto clicked = [weak = weak_from_this(), id, agent] {
        auto self = weak.lock();
        if (!self) return;
        if (agent) self->openThread(*agent);
        else self->open(id);
    };
    // A failure is announced at every level but off; success below needs all. The first failed
    // step gives the text, and the plain "Failed" stays when no step is marked failed.
    if (run.failed) {
        std::string body = "Failed";
        for (const Run::Step& step : run.steps) {
            if (step.state != Run::State::failed) continue;
            body = step.name + " failed: " + step.note.value_or("");
            break;
        }
        scope_->notify("failed-" + id.toString(), noticeTitle(*automation), body, clicked);
        return;
    }
    if (level != Automation::Notify::all) return;
    std::string body = "Finished";
    // Only the first line of the agent's output is used; "Finished" stays when there is none.
    if (agent && agent->output) {
        std::vector<std::string_view> lines = base::text::lines(*agent->output);
        if (!lines.empty()) body = std::string(lines.front());
    }
    scope_->notify("done-" + id.toString(), noticeTitle(*automation), body, clicked);
}

}  // namespace vexo::clockwork
