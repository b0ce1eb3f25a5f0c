// Agent steps: the prompt and its guards, starting the session, the two-second check of the
// agent's turn, answering the folder-trust question, and the unsure marker of a reply.

#include "Runner/RunEngine.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include "Base/Graphemes.h"
#include "Base/TextShaping.h"

#include <algorithm>
#include <cctype>

namespace vexo::clockwork {

namespace {

// Takes an agent step from its prompt to its reply. agent() builds the prompt and starts a session
// in a task; started() records it, adds a TurnWatch to agents_ and makes sure the poll is on. From
// then on checkAgents() drives the step: a pass observes the session's activity, reads its reply
// and ends the step through complete() or fail(). Tasks hold the engine weakly and look things up
// again after an await, because the run can be stopped or destroyed meanwhile.
constexpr double checkEvery = 2;
constexpr auto trustAgain = std::chrono::seconds(5);

std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

}  // namespace

bool RunEngine::asksUnsure(const Node& step) const {
    return step.kind == NodeKind::agent && std::ranges::any_of(automation_.edges, [&](const Edge& wire) {
               return wire.from.node == step.id && wire.from.port == "unsure";
           });
}

// Takes the last line that holds more than blanks and strips backticks, asterisks and underscores,
// since a reply may wrap the marker in Markdown. A last line "**unsure: which key?**" gives "which
// key?". A marker followed by another non-blank line doesn't count.
std::optional<std::string> RunEngine::unsure(std::string_view reply) {
    std::optional<std::string_view> last;
    for (std::size_t start = 0; start < reply.size();) {
        std::size_t end = std::min(reply.find('\n', start), reply.size());
        std::string_view line = reply.substr(start, end - start);
        if (!trimmedOf(line, " \t").empty()) last = line;
        start = end + 1;
    }
    if (!last) return std::nullopt;
    std::string_view line = trimmedOf(trimmedOf(*last, " \t"), "`*_");
    static constexpr std::string_view marker = "UNSURE:";
    if (line.size() < marker.size()) return std::nullopt;
    for (std::size_t at = 0; at < marker.size(); ++at)
        if (std::toupper(static_cast<unsigned char>(line[at])) != marker[at]) return std::nullopt;
    // A bare marker gives an empty string, not nullopt, so checkAgents still takes the unsure
    // output.
    return std::string(trimmedOf(line.substr(marker.size()), " `*_"));
}

void RunEngine::agent(const Node& step) {
    std::string prompt = text(step, "prompt");
    std::string context = text(step, "context");
    if (!context.empty()) prompt += (prompt.empty() ? "" : "\n\n") + context;
    if (asksUnsure(step)) prompt += "\n\n" + std::string(unsureAsk);
    if (base::text::isBlank(prompt)) return fail(step, "No prompt");
    std::optional<std::string> folder = place(step);
    if (!folder) return fail(step, "Folder not found");
    std::string agentID = step.text("agent").empty() ? "claude" : step.text("agent");
    std::optional<AgentInfo> provider = agentSessions_.agent(agentID);
    if (!provider) return fail(step, agentID + " isn't installed");
    setNote(step.id, "Starting " + provider->title);

    AgentSessions::Start start{agentID, *folder, prompt, automation_.name.empty() ? step.name() : automation_.name,
                               step.text("model"), step.text("effort"), step.text("permission")};
    // The task captures copies of the step, the request and the sessions object, so it needs
    // nothing from the engine while the start is pending.
    work_->task([weak = weak_from_this(), sessions = agentSessions_, step, start]() -> rt::Task<void> {
        std::optional<SessionID> session;
        std::string failure;
        try {
            session = co_await sessions.start(start);
        } catch (const rt::CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        auto self = weak.lock();
        // A session that started after the run was stopped keeps running, unrecorded.
        if (!self || !self->isRunning(step.id)) co_return;
        if (!session) co_return self->fail(step, failure);
        self->started(step, *session, start.agent, start.folder);
    });
}

void RunEngine::started(const Node& step, const SessionID& session, const std::string& agent, const std::string& folder) {
    sessions_.mutate([&](std::map<UUID, Started>& sessions) { sessions[step.id] = Started{session.rawValue, agent, folder}; });
    agents_.insert_or_assign(step.id, TurnWatch::make(session, agent, folder));
    setNote(step.id, "Started a session");
    watch();
    if (agent == "claude") answerTrust(session);
}

void RunEngine::watch() {
    // One poll serves every agent step of the run; a second started() finds poll_ set and adds
    // none.
    if (ended_.peek() || poll_) return;
    poll_ = work_->child("poll");
    poll_->interval(checkEvery, 0.5, [weak = weak_from_this()] {
        auto self = weak.lock();
        // A pass awaits one reply after another and can outlast the two-second interval. The flag
        // makes later ticks skip instead of running two passes over the same agents_.
        if (!self || self->checking_) return;
        self->checking_ = true;
        self->work_->task([weak]() -> rt::Task<void> {
            // The destructor clears the flag however the coroutine ends, by return, exception or
            // cancellation. Left set, it would stop all later checks.
            struct Done {
                std::weak_ptr<RunEngine> weak;
                ~Done() {
                    if (auto self = weak.lock()) self->checking_ = false;
                }
            } done{weak};
            co_await checkAgents(weak);
        });
    });
}

void RunEngine::answerTrust(const SessionID& session) {
    // One answer at a time per session: while the core is slow to show the screen or take the
    // keys, a second answer would land right after the first and press Enter in the agent's prompt.
    if (trustAnswering_.contains(session.rawValue)) return;
    rt::Clock::MonotonicTime at = MainThread::loop().clock().monotonicNow();
    auto last = trustAnswered_.find(session.rawValue);
    if (last != trustAnswered_.end() && at - last->second < trustAgain) return;
    trustAnswered_[session.rawValue] = at;
    trustAnswering_.insert(session.rawValue);
    work_->task([weak = weak_from_this(), sessions = agentSessions_, session]() -> rt::Task<void> {
        struct Done {
            std::weak_ptr<RunEngine> weak;
            std::string session;
            ~Done() {
                if (auto self = weak.lock()) {
                    self->trustAnswering_.erase(session);
                    // Stamped again at the end, so the five seconds count from the finished
                    // answer: one begun at 0 and done at 8 allows the next at 13.
                    self->trustAnswered_[session] = MainThread::loop().clock().monotonicNow();
                }
            }
        } done{weak, session.rawValue};
        co_await sessions.answerTrust(session);
    });
}

rt::Task<void> RunEngine::checkAgents(std::weak_ptr<RunEngine> weak) {
    // The ids are copied because agents_ can lose entries during an await, which would break an
    // iterator over it.
    std::vector<UUID> ids;
    if (auto self = weak.lock())
        for (const auto& [id, watch] : self->agents_) ids.push_back(id);
    for (const UUID& id : ids) {
        auto self = weak.lock();
        if (!self) co_return;
        auto watched = self->agents_.find(id);
        const Node* step = self->automation_.node(id);
        if (watched == self->agents_.end() || !step) continue;
        auto state = self->states_.peek().find(id);
        if (state == self->states_.peek().end() || !state->second.active()) continue;

        TurnWatch watch = watched->second;
        std::optional<SessionActivity> activity = self->agentSessions_.activity(watch.session);
        // The folder-trust question is answered here and kept from TurnWatch, so the step doesn't
        // turn to waiting because of it.
        if (activity && activity->state() == SessionActivity::State::blocked && activity->kind() == "trust") {
            self->answerTrust(watch.session);
            continue;
        }
        // Read before setState overwrites the entry that state points to. onWaiting is then called
        // on the change into waiting, not on each pass.
        bool wasWaiting = state->second.kind == State::Kind::waiting;
        TurnWatch::Phase phase = watch.observe(activity);
        watched->second = watch;
        self->setState(id, phase == TurnWatch::Phase::waiting ? State::waiting() : State::running());
        if (phase == TurnWatch::Phase::waiting && !wasWaiting && self->onWaiting)
            if (auto started = self->sessions_.peek().find(id); started != self->sessions_.peek().end())
                self->onWaiting(*step, started->second);

        // Copies for use across the await: step points into the engine's automation, and letting
        // go of self allows the engine to be destroyed while the reply is read.
        AgentSessions sessions = self->agentSessions_;
        Node node = *step;
        self.reset();
        std::optional<std::string> reply;
        try {
            reply = co_await sessions.reply(watch.session, watch.agent, watch.folder);
        } catch (const rt::CancelledError&) {
            throw;
        } catch (const std::exception&) {
            // A reply that cannot be read counts as none; the next pass reads again.
        }

        // During the await the run may have been stopped, so the engine, the watch and the state
        // are all checked afresh before phase and reply are used.
        self = weak.lock();
        if (!self || !self->agents_.contains(id) || !self->automation_.node(id)) continue;
        state = self->states_.peek().find(id);
        if (state == self->states_.peek().end() || !state->second.active()) continue;
        if (phase == TurnWatch::Phase::working || phase == TurnWatch::Phase::waiting) {
            self->setNote(id, phase == TurnWatch::Phase::working ? "Working" : "Waiting for you");
            if (reply) self->setLive(id, *reply);
        } else if (phase == TurnWatch::Phase::ended || reply) {
            // Reached when the turn has ended, or when a reply exists although the phase is none
            // of working, waiting and ended. complete() leaves agents_ alone, so the watch is
            // dropped here.
            self->agents_.erase(id);
            // The marker counts only with a wired unsure output; otherwise the reply, marker
            // included, goes out through done.
            std::optional<std::string> reason = reply && self->asksUnsure(node) ? unsure(*reply) : std::nullopt;
            if (reason) {
                self->setNote(id, "Unsure: " + std::string(base::graphemePrefix(*reason, 200)));
                self->complete(node, Outputs{{"reply", Out::text(*reply)}}, "unsure");
            } else {
                self->setNote(id, reply ? std::string(base::graphemePrefix(*reply, 200)) : "Finished");
                self->complete(node, Outputs{{"reply", Out::text(reply.value_or(""))}}, "done");
            }
        } else if (watch.age() > self->limits_.sessionStart) {
            // No working, waiting or ended phase and no reply for longer than sessionStart, 180
            // seconds by default. fail() also drops the watch.
            self->fail(node, "Its session didn't start");
        }
    }
}

}  // namespace vexo::clockwork
