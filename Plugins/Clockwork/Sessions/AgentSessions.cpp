// Starting, watching, showing and reopening agent sessions, and answering the folder-trust question.

#include "Sessions/AgentSessions.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/SettingValue.h"

#include "Runtime/Sleep.h"

#include <algorithm>
#include <chrono>

namespace vexo::clockwork {

namespace {

// Turns the wishes of an agent step into calls on the host's session service, which is fetched
// from the scope for each operation and not stored here. Starting a session first fills gaps in
// the choices from the chat settings. The trust answer then polls the session's activity, reads
// its screen only while it is blocked on that question, and turns the text into key presses.
// Coroutines keep their own shared pointer to the service, so it stays alive while they are
// suspended.
std::optional<std::string> given(const std::optional<std::string>& choice) {
    if (choice && !choice->empty()) return choice;
    return std::nullopt;
}

std::string_view trimmedBlanks(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

}  // namespace

rt::Task<SessionID> AgentSessions::start(Start start) const {
    // An empty agent name counts as Claude Code. Only then are the chat defaults filled in; for
    // another agent an unset model or effort stays unset.
    bool claude = start.agent.empty() || start.agent == "claude";
    AgentStart request;
    request.agent = start.agent;
    request.folder = start.folder;
    request.prompt = start.prompt;
    request.title = start.title;
    request.model = given(start.model);
    if (!request.model && claude) request.model = defaultModel();
    request.effort = given(start.effort);
    if (!request.effort && claude) request.effort = defaultEffort();
    // The permission has no fallback from the settings: an empty tag leaves it unset for each
    // agent.
    request.permissionMode = given(start.permission);
    std::shared_ptr<SessionsAccess> sessions = scope_->sessions();
    SessionID id = co_await sessions->start(std::move(request));
    co_return id;
}

std::string AgentSessions::defaultModel() const {
    std::optional<SettingValue> value = scope_->coreSetting("vexo.chat.model");
    // A missing setting, one that is not text and an empty text all lead to the fallback, so the
    // result is never empty.
    std::optional<std::string> text = value ? value->asString() : std::nullopt;
    return text && !text->empty() ? *text : "opus";
}

std::string AgentSessions::defaultEffort() const {
    std::optional<SettingValue> value = scope_->coreSetting("vexo.chat.effort");
    std::optional<std::string> text = value ? value->asString() : std::nullopt;
    return text && !text->empty() ? *text : "medium";
}

std::optional<std::vector<std::string>> AgentSessions::trustKeys(std::string_view screen) {
    if (screen.find(trustQuestion) == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = screen.find('\n', start);
        lines.push_back(screen.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The search runs from the bottom, so the lowest match wins over a copy of the question
    // further up the screen.
    auto found = std::find_if(lines.rbegin(), lines.rend(),
                              [](std::string_view line) { return line.find("Yes, I trust") != std::string_view::npos; });
    if (found == lines.rend()) return std::nullopt;
    // Turns the reverse iterator into a forward index: a match on the last of ten lines gives 10 -
    // 1 = 9.
    std::size_t option = static_cast<std::size_t>(lines.rend() - found) - 1;
    for (std::size_t above = 0; above < 5 && above <= option; ++above) {
        if (!trimmedBlanks(lines[option - above]).starts_with("\u276F")) continue;
        std::vector<std::string> keys(above, "down");
        keys.push_back("enter");
        return keys;
    }
    // Without a marker in reach, the selection is left where it is and only Enter is pressed.
    return std::vector<std::string>{"enter"};
}

rt::Task<bool> AgentSessions::answerTrust(SessionID session, int attempts) const {
    std::shared_ptr<SessionsAccess> sessions = scope_->sessions();
    // An unknown session, a block of another kind or a screen without the question does not end
    // the loop; it just uses up an attempt.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::optional<SessionActivity> now = activity(session);
        // A working or idle agent is not held up by the question, so a key sent now would land in
        // something else.
        if (now && (now->state() == SessionActivity::State::working || now->state() == SessionActivity::State::idle))
            co_return false;
        if (now && now->state() == SessionActivity::State::blocked && now->kind() == "trust") {
            std::optional<std::string> screen = co_await sessions->screen(session);
            std::optional<std::vector<std::string>> keys = screen ? trustKeys(*screen) : std::nullopt;
            if (keys) {
                // Logged before the keys go: the agent may finish its whole turn, and the run
                // settle and cancel this answer, before a busy core says the keys arrived.
                scope_->log("trust", session.rawValue);
                try {
                    co_await sessions->keys(session, *keys);
                } catch (const SessionError&) {
                    // Not reported: the question stays on the screen and the next check answers again.
                }
                co_return true;
            }
        }
        // No sleep follows the last attempt, so 30 attempts sleep 29 times.
        if (attempt + 1 < attempts) co_await rt::sleep(MainThread::loop(), std::chrono::seconds(1));
    }
    co_return false;
}

std::optional<SessionActivity> AgentSessions::activity(const SessionID& session) const {
    std::optional<SessionInfo> info = scope_->sessions()->session(session);
    if (!info) return std::nullopt;
    return info->activity;
}

std::optional<AgentInfo> AgentSessions::agent(const std::string& id) const {
    for (AgentInfo& info : scope_->sessions()->agents())
        if (info.id == id) return std::move(info);
    return std::nullopt;
}

// The texts are taken by value because the coroutine can outlive the caller's variables, and so
// that they can be moved into the host's call.
rt::Task<std::optional<std::string>> AgentSessions::reply(SessionID session, std::string agent,
                                                          std::string folder) const {
    std::shared_ptr<SessionsAccess> sessions = scope_->sessions();
    std::optional<std::string> text = co_await sessions->lastReply(std::move(agent), std::move(session), std::move(folder));
    co_return text;
}

void AgentSessions::show(const std::string& session, const std::optional<std::string>& agent,
                         const std::optional<std::string>& folder) const {
    std::shared_ptr<SessionsAccess> sessions = scope_->sessions();
    // Showing is tried first, even without a folder; the folder matters only once that has failed,
    // and without one nothing more happens.
    if (sessions->show(SessionID(session)) || !folder) return;
    AgentStart start;
    start.agent = agent.value_or("claude");
    // The old session's id goes in as the thread and no prompt is set, so the earlier conversation
    // is opened and no new turn is asked for.
    start.thread = SessionID(session);
    start.folder = *folder;
    sessions->open(start);
}

}  // namespace vexo::clockwork
