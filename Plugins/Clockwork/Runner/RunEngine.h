#pragma once

// The executor of one run of one automation over its step graph. Trigger steps fire, pulses walk
// the wires to the pulse inputs of other steps, each step that receives its pulse runs once (an
// And step once every wired input has had one), and each finished step pulses one of its outputs.
// A step reads the values on its inputs when it starts, from the outputs of the steps wired into
// them. The run ends when no step runs or waits any more; the store then keeps `record()`.
//
// Made by the store through `maker`, held through std::shared_ptr; every task it starts runs on
// its child scope "run", holds it weakly and drops its result once the step stopped running.
// Main thread only.

#include "Store/Runner.h"

#include "Sessions/AgentSessions.h"
#include "Sessions/TurnWatch.h"

#include "Runtime/Clock.h"
#include "Runtime/Observable.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexo::clockwork {

// How long the run's outside work may take, in seconds; tests shorten them.
struct RunLimits {
    double shell = 600;         // a Shell step's command
    double clean = 600;         // the clean command of one linked project
    double sessionStart = 180;  // an agent session that shows neither work nor a reply
    double git = 30;            // git's answer for one project of an Idle Projects step
};

class RunEngine final : public Runner, public std::enable_shared_from_this<RunEngine> {
    struct Key {};

public:
    // A step's state: running, waiting for a person, done, or failed with a message.
    struct State {
        enum class Kind { running, waiting, done, failed };
        Kind kind = Kind::running;
        std::string message;  // of a failure

        static State running() { return {Kind::running, {}}; }
        static State waiting() { return {Kind::waiting, {}}; }
        static State done() { return {Kind::done, {}}; }
        static State failed(std::string message) { return {Kind::failed, std::move(message)}; }
        bool active() const { return kind == Kind::running || kind == Kind::waiting; }
        friend bool operator==(const State&, const State&) = default;
    };

    // What a step puts on an output port: a text, or a folder path.
    struct Out {
        enum class Kind { text, place };
        Kind kind = Kind::text;
        std::string value;

        static Out text(std::string value) { return {Kind::text, std::move(value)}; }
        static Out place(std::string path) { return {Kind::place, std::move(path)}; }
        const std::string* asText() const { return kind == Kind::text ? &value : nullptr; }
        friend bool operator==(const Out&, const Out&) = default;
    };
    using Outputs = std::map<std::string, Out, std::less<>>;

    // The instruction that lets an agent answer "unsure" instead of guessing.
    static constexpr std::string_view unsureAsk =
        "If you can't finish this, or you're unsure and a person should decide rather than you, don't guess: stop, "
        "and make the last line of your final message `UNSURE: ` followed by why, in one sentence.";

    // Makes runners with these limits, for the store.
    static RunnerMaker maker(RunLimits limits = {});
    static std::shared_ptr<RunEngine> make(RunnerRequest request, RunLimits limits = {});
    RunEngine(Key, RunnerRequest request, RunLimits limits);
    ~RunEngine() override;

    // Runner.
    const Automation& automation() const override { return automation_; }
    Date began() const override { return began_; }
    // Reported as reads, so views that show the run draw again as it changes.
    bool running() const override { return !ended_.get(); }
    bool failed() const override;
    void start(std::vector<UUID> triggers, std::map<UUID, std::string> payloads) override;
    void cancel() override;
    Run record() const override;

    // Observed state of the run's views.
    const UUID& id() const { return id_; }
    bool scheduled() const { return scheduled_; }
    const rt::Observable<std::optional<Date>>& ended() const { return ended_; }
    const rt::Observable<std::map<UUID, State>>& states() const { return states_; }
    const rt::Observable<std::map<UUID, std::string>>& notes() const { return notes_; }
    const rt::Observable<std::map<UUID, Started>>& sessions() const { return sessions_; }
    const rt::Observable<std::map<UUID, std::string>>& live() const { return live_; }

    // The reason the reply's last non-blank line gives for being unsure, or nothing.
    static std::optional<std::string> unsure(std::string_view reply);
    // Whether the step is an agent step whose "unsure" output is wired.
    bool asksUnsure(const Node& step) const;

private:
    // The walk (Runner/RunEngine.cpp).
    void fire(const UUID& step, std::string_view port);
    void complete(const Node& step, Outputs outputs, std::string_view port);
    void fail(const Node& step, const std::string& message, Outputs outputs = {});
    void settle();
    std::optional<Out> value(const Node& step, std::string_view port) const;
    std::optional<std::string> place(const Node& step) const;
    // The text of the input: its text value, or "" for a folder or no value.
    std::string text(const Node& step, std::string_view port) const;
    bool isRunning(const UUID& step) const;
    void setState(const UUID& step, State state);
    void setNote(const UUID& step, std::string note);
    void setLive(const UUID& step, std::optional<std::string> text);
    Date now() const;

    // Each kind's work (Runner/StepExecution.cpp).
    void begin(const Node& step);
    void notify(const Node& step);
    void check(const Node& step);
    void shell(const Node& step);
    void idle(const Node& step);
    void clear(const Node& step);

    // Agent steps (Runner/AgentSteps.cpp).
    void agent(const Node& step);
    void started(const Node& step, const SessionID& session, const std::string& agent, const std::string& folder);
    void watch();
    void answerTrust(const SessionID& session);
    // One pass over the watched turns; each await lets go of the runner.
    static rt::Task<void> checkAgents(std::weak_ptr<RunEngine> weak);

    const UUID id_ = UUID::random();
    const Automation automation_;
    const bool scheduled_;
    const std::shared_ptr<PluginScope> scope_;
    const std::shared_ptr<PluginScope> work_;
    const AgentSessions agentSessions_;
    const std::function<void()> reveal_;
    const std::function<void(Runner&)> finish_;
    const RunLimits limits_;
    const Date began_;

    rt::Observable<std::optional<Date>> ended_;
    rt::Observable<std::map<UUID, State>> states_;
    rt::Observable<std::map<UUID, std::string>> notes_;
    rt::Observable<std::map<UUID, Started>> sessions_;
    rt::Observable<std::map<UUID, std::string>> live_;
    std::map<UUID, Date> startedAt_;
    std::map<UUID, Date> finishedAt_;
    std::vector<UUID> order_;
    std::map<UUID, Outputs> outputs_;
    std::map<UUID, std::set<std::string, std::less<>>> arrived_;
    std::map<UUID, TurnWatch> agents_;
    std::shared_ptr<PluginScope> poll_;
    bool checking_ = false;
    std::map<std::string, rt::Clock::MonotonicTime> trustAnswered_;
    std::set<std::string, std::less<>> trustAnswering_;
};

}  // namespace vexo::clockwork
