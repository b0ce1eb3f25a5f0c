// The run engine's walk: starting from the triggers, pulses along the wires with the And join,
// completing and failing steps, settling, stopping, the values on a step's inputs, and the record.

#include "Runner/RunEngine.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/Graphemes.h"
#include "Base/UserFolders.h"

#include <sys/stat.h>

#include <algorithm>

namespace vexo::clockwork {

namespace {

// Walks one run over the automation's graph. start() fires the triggers, fire() follows wires to
// steps not yet run and begins them, and a step comes back through complete() or fail(), which
// store its outputs, fire the next port and call settle(). Steps that finish at once do all this
// recursively inside fire(). states_ steers the walk: an entry bars a second run, and once no
// entry is active settle() ends the run. record() turns the collected maps into a Run.
constexpr std::size_t noteLength = 200;

Run::State recordState(const RunEngine::State& state) {
    switch (state.kind) {
    case RunEngine::State::Kind::running: return Run::State::running;
    case RunEngine::State::Kind::waiting: return Run::State::waiting;
    case RunEngine::State::Kind::done: return Run::State::done;
    case RunEngine::State::Kind::failed: return Run::State::failed;
    }
    return Run::State::running;
}

}  // namespace

RunnerMaker RunEngine::maker(RunLimits limits) {
    return [limits](RunnerRequest request) -> std::shared_ptr<Runner> { return make(std::move(request), limits); };
}

// The tasks use weak_from_this, which is empty unless a shared_ptr owns the engine, so engines are
// made here rather than on the stack.
std::shared_ptr<RunEngine> RunEngine::make(RunnerRequest request, RunLimits limits) {
    return std::make_shared<RunEngine>(Key{}, std::move(request), limits);
}

// Members initialise in header order: scope_ has to stay declared before work_ and agentSessions_,
// which are built from it.
RunEngine::RunEngine(Key, RunnerRequest request, RunLimits limits)
    : automation_(std::move(request.automation)),
      scheduled_(request.scheduled),
      scope_(std::move(request.scope)),
      work_(scope_->child("run")),
      agentSessions_(scope_),
      reveal_(std::move(request.reveal)),
      finish_(std::move(request.finish)),
      limits_(limits),
      began_(now()) {}

RunEngine::~RunEngine() { work_->dispose(); }

// A failed step marks the whole run failed even when its failed output was wired and that branch
// went on. A step stopped by cancel() counts too.
bool RunEngine::failed() const {
    return std::ranges::any_of(states_.peek(), [](const auto& entry) { return entry.second.kind == State::Kind::failed; });
}

// Ids that don't name a step are dropped. If none is left, the closing settle() finds nothing
// active and ends the run at once.
void RunEngine::start(std::vector<UUID> triggers, std::map<UUID, std::string> payloads) {
    std::vector<const Node*> kept;
    for (const UUID& id : triggers)
        if (const Node* step = automation_.node(id)) kept.push_back(step);
    // Every trigger counts as running before any fires, so a branch that ends at once cannot end
    // the run while others have yet to fire.
    for (const Node* step : kept) {
        setState(step->id, State::running());
        startedAt_[step->id] = began_;
        order_.push_back(step->id);
    }
    for (const Node* step : kept) {
        setState(step->id, State::done());
        finishedAt_[step->id] = began_;
        if (auto payload = payloads.find(step->id); payload != payloads.end()) {
            outputs_[step->id] = Outputs{{"payload", Out::text(payload->second)}};
            setNote(step->id, payload->second.empty() ? "Fired"
                                                      : std::string(base::graphemePrefix(payload->second, noteLength)));
        }
        fire(step->id, "fire");
    }
    settle();
}

// Works in two passes: the first marks the steps to start as running, the second begins them. A
// step that completes inside begin() would otherwise let settle() end the run before its siblings
// started.
void RunEngine::fire(const UUID& from, std::string_view port) {
    std::vector<const Node*> starting;
    for (const Edge& wire : automation_.edges) {
        if (wire.from.node != from || wire.from.port != port) continue;
        const Node* target = automation_.node(wire.to.node);
        if (!target) continue;
        const NodePort* input = clockwork::input(target->kind, wire.to.port);
        // Any state, a finished one included, bars the step, so a loop in the wiring cannot run it
        // twice and a second wire in this pass is ignored.
        if (!input || input->flow != NodeFlow::pulse || states_.peek().contains(target->id)) continue;
        std::set<std::string, std::less<>>& arrivals = arrived_[target->id];
        arrivals.insert(wire.to.port);
        if (target->kind == NodeKind::all) {
            // Arrivals are kept by port, so two wires into one port need one pulse between them.
            // With two wired ports, the first pulse is recorded and skipped here, and the second
            // starts the step. An And step that doesn't get all its pulses has no state and
            // doesn't hold the run open.
            bool every = std::ranges::all_of(automation_.edges, [&](const Edge& other) {
                return other.to.node != target->id || arrivals.contains(other.to.port);
            });
            if (!every) continue;
        }
        setState(target->id, State::running());
        starting.push_back(target);
    }
    for (const Node* step : starting) begin(*step);
}

// The outputs are stored before fire(), since the next steps read them as they begin. settle()
// comes last, when successors are already marked running.
void RunEngine::complete(const Node& step, Outputs outputs, std::string_view port) {
    setState(step.id, State::done());
    finishedAt_[step.id] = now();
    setLive(step.id, std::nullopt);
    outputs_[step.id] = std::move(outputs);
    // A port the kind doesn't have gives no pulse, which lets begin() pass "done" for kinds
    // without it. Triggers are fired by start() instead.
    if (output(step.kind, port) && category(step.kind) != NodeCategory::trigger) fire(step.id, port);
    settle();
}

// Outputs are kept on failure too, so a step wired behind failed can read, say, what a Shell
// command printed before exit 1.
void RunEngine::fail(const Node& step, const std::string& message, Outputs outputs) {
    setState(step.id, State::failed(message));
    finishedAt_[step.id] = now();
    setLive(step.id, std::nullopt);
    setNote(step.id, message);
    outputs_[step.id] = std::move(outputs);
    agents_.erase(step.id);
    scope_->log("step.fail", automation_.id.toString() + " " + std::string(toString(step.kind)) + ": " + message);
    fire(step.id, "failed");
    settle();
}

void RunEngine::settle() {
    // Nested completions each call settle() as the recursion unwinds; this check keeps finish_ to
    // a single call.
    if (ended_.peek()) return;
    if (std::ranges::any_of(states_.peek(), [](const auto& entry) { return entry.second.active(); })) return;
    // Set before finish_, so a record taken there has its end time, and before the scope is
    // disposed, so watch() starts no new poll.
    ended_.set(now());
    poll_.reset();
    work_->dispose();
    if (finish_) finish_(*this);
}

// Doesn't go through fail(), which would pulse failed and start further steps. Live text is left
// in place, so record() can still show what an agent had said.
void RunEngine::cancel() {
    if (ended_.peek()) return;
    Date stopped = now();
    std::vector<UUID> active;
    for (const auto& [id, state] : states_.peek())
        if (state.active()) active.push_back(id);
    for (const UUID& id : active) {
        setState(id, State::failed("Stopped"));
        setNote(id, "Stopped");
        finishedAt_[id] = stopped;
    }
    agents_.clear();
    settle();
}

// A wire from an existing step wins over the step's own value: if that source has put nothing on
// the port, the input is empty and the own value isn't used. Folder and Text steps are read from
// their fields, without having run.
std::optional<RunEngine::Out> RunEngine::value(const Node& step, std::string_view port) const {
    const Edge* wire = automation_.edge(Edge::End{step.id, std::string(port)});
    const Node* source = wire ? automation_.node(wire->from.node) : nullptr;
    if (source) {
        if (source->kind == NodeKind::folder) return Out::place(source->text("path"));
        if (source->kind == NodeKind::text) return Out::text(source->text("text"));
        auto outputs = outputs_.find(source->id);
        if (outputs == outputs_.end()) return std::nullopt;
        auto found = outputs->second.find(wire->from.port);
        if (found == outputs->second.end()) return std::nullopt;
        return found->second;
    }
    auto own = step.values.find(port);
    if (own != step.values.end())
        if (const std::string* text = own->second.asText()) return Out::text(*text);
    return std::nullopt;
}

std::string RunEngine::text(const Node& step, std::string_view port) const {
    std::optional<Out> found = value(step, port);
    return found && found->asText() ? found->value : std::string();
}

// Own values come back as text, so only a place from a wire is used as a path; all else means the
// home folder. nullopt stands for a path that stat cannot find.
std::optional<std::string> RunEngine::place(const Node& step) const {
    std::optional<Out> found = value(step, "place");
    if (!found || found->kind != Out::Kind::place) return base::homeFolder().string();
    std::string path = base::expandingTilde(found->value);
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return path;
}

// Tasks ask this after an await to drop late results. Waiting doesn't count, nor does a step that
// cancel() has marked failed.
bool RunEngine::isRunning(const UUID& step) const {
    auto found = states_.peek().find(step);
    return found != states_.peek().end() && found->second.kind == State::Kind::running;
}

void RunEngine::setState(const UUID& step, State state) {
    auto found = states_.peek().find(step);
    if (found != states_.peek().end() && found->second == state) return;
    states_.mutate([&](std::map<UUID, State>& states) { states[step] = std::move(state); });
}

void RunEngine::setNote(const UUID& step, std::string note) {
    auto found = notes_.peek().find(step);
    if (found != notes_.peek().end() && found->second == note) return;
    notes_.mutate([&](std::map<UUID, std::string>& notes) { notes[step] = std::move(note); });
}

void RunEngine::setLive(const UUID& step, std::optional<std::string> text) {
    auto found = live_.peek().find(step);
    if (!text) {
        if (found != live_.peek().end()) live_.mutate([&](std::map<UUID, std::string>& live) { live.erase(step); });
        return;
    }
    if (found != live_.peek().end() && found->second == *text) return;
    live_.mutate([&](std::map<UUID, std::string>& live) { live[step] = std::move(*text); });
}

Date RunEngine::now() const { return MainThread::loop().clock().wallNow(); }

Run RunEngine::record() const {
    Run run = Run::make(id_, began_, scheduled_);
    run.ended = ended_.get();
    run.failed = failed();
    const auto& states = states_.get();
    const auto& notes = notes_.get();
    const auto& sessions = sessions_.get();
    const auto& live = live_.get();
    for (const UUID& id : order_)
        if (auto session = sessions.find(id); session != sessions.end()) run.sessions.push_back(session->second.session);
    run.steps.reserve(order_.size());
    for (const UUID& id : order_) {
        const Node* step = automation_.node(id);
        auto state = states.find(id);
        if (!step || state == states.end()) continue;
        Run::Step entry;
        entry.node = id;
        entry.name = step->name();
        entry.kind = std::string(toString(step->kind));
        entry.state = recordState(state->second);
        auto started = startedAt_.find(id);
        entry.started = started != startedAt_.end() ? started->second : began_;
        if (auto finished = finishedAt_.find(id); finished != finishedAt_.end()) entry.ended = finished->second;
        if (auto note = notes.find(id); note != notes.end()) entry.note = note->second;
        const std::string* output = nullptr;
        if (auto stored = outputs_.find(id); stored != outputs_.end()) {
            // The first port in the kind's own order with a non-empty text is shown; the live text
            // stands in when there is none.
            for (const NodePort& port : outputs(step->kind)) {
                auto found = stored->second.find(port.id);
                if (found != stored->second.end() && found->second.asText() && !found->second.value.empty()) {
                    output = &found->second.value;
                    break;
                }
            }
        }
        if (!output)
            if (auto text = live.find(id); text != live.end()) output = &text->second;
        // A text no longer in bytes than the limit has no more characters than it either.
        if (output)
            entry.output = output->size() <= Run::outputLimit ? *output
                                                                : std::string(base::graphemePrefix(*output, Run::outputLimit));
        if (auto session = sessions.find(id); session != sessions.end()) {
            entry.session = session->second.session;
            entry.agent = session->second.agent;
            entry.folder = session->second.folder;
        }
        run.steps.push_back(std::move(entry));
    }
    return run;
}

}  // namespace vexo::clockwork
