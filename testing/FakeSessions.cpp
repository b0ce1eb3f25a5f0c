// An in-memory sessions service that records every call.

#include "Testing/FakeSessions.h"

#include "Kit/MainThread.h"

#include "Runtime/Sleep.h"

#include <algorithm>

namespace vexo::testing {

// Answers session, agent and thread queries from lists held in memory, and notes the name of each
// service call in calls before doing anything else. Changes to the session and agent lists go
// through setSessions and setAgents, which replace the list and then fire its observers. Methods
// that can fail ask throwIfFailing under their own name, after recording their arguments, so a
// failed call is still seen. The terminal methods hand over to SessionsAccess while terminalAccess
// is off.
void FakeSessions::setSessions(std::vector<SessionInfo> list) {
    sessions = std::move(list);
    observers_.fire(sessions);
}

void FakeSessions::setAgents(std::vector<AgentInfo> list) {
    agentList = std::move(list);
    agentObservers_.fire(agentList);
}

std::vector<SessionInfo> FakeSessions::all() {
    calls.push_back("all");
    return sessions;
}

std::optional<SessionInfo> FakeSessions::session(const SessionID& id) {
    calls.push_back("session");
    for (const SessionInfo& info : sessions)
        if (info.id == id) return info;
    return std::nullopt;
}

// Failures queue up per name and are used in the order added, one per call.
void FakeSessions::failNext(const std::string& requirement, SessionError error) {
    nextFailures_[requirement].push_back(std::move(error));
}

// A queued error goes first and is used up; the standing failure comes after and stays. With
// failNext("send", a) and failure set to b, the first send throws a and later ones throw b. Errors
// queued under another name are not touched.
void FakeSessions::throwIfFailing(const std::string& requirement) {
    if (auto queued = nextFailures_.find(requirement); queued != nextFailures_.end() && !queued->second.empty()) {
        // Moved out before pop_front destroys the element. The emptied queue stays in the map,
        // which is why the test above also checks for empty.
        SessionError error = std::move(queued->second.front());
        queued->second.pop_front();
        throw error;
    }
    if (failure) throw *failure;
}

Off FakeSessions::observe(std::function<void(const std::vector<SessionInfo>&)> handler) {
    calls.push_back("observe");
    return observers_.add(std::move(handler));
}

SessionLaunch FakeSessions::launch(const AgentStart& start) {
    calls.push_back("launch");
    launched.push_back(start);
    throwIfFailing("launch");
    // value_or evaluates its argument first, so newThread() is called even when the start names a
    // thread.
    SessionID id = start.thread.value_or(SessionID::newThread());
    return SessionLaunch{id, start.agent + " " + id.rawValue, start.folder, {}, start.agent};
}

SessionLaunch FakeSessions::shell(const std::optional<std::string>& folder, const std::optional<SessionID>& id) {
    calls.push_back("shell");
    return SessionLaunch{id.value_or(SessionID::newShell()), "/bin/sh", folder, {}, std::nullopt};
}

rt::Task<SessionID> FakeSessions::start(AgentStart start) {
    calls.push_back("start");
    started.push_back(start);
    throwIfFailing("start");
    SessionID id = start.thread.value_or(SessionID::newThread());
    // The change is made on a copy, so sessions is replaced only inside setSessions and the
    // observers get the finished list.
    std::vector<SessionInfo> list = sessions;
    list.push_back(SessionInfo{id, start.agent, start.folder, start.title, SessionActivity::working()});
    setSessions(std::move(list));
    // Runs after the observers have seen the new session but before the caller has its id, which
    // lets a test act in that gap.
    if (whileStarting) whileStarting(id);
    co_return id;
}

rt::Task<void> FakeSessions::send(SessionID id, std::string text) {
    calls.push_back("send");
    sent.emplace_back(id, text);
    throwIfFailing("send");
    co_return;
}

void FakeSessions::stop(const SessionID& id) {
    calls.push_back("stop");
    stopped.push_back(id);
    // With stopLingers set, the stop is recorded but the session stays listed and no observer
    // fires.
    if (stopLingers) return;
    std::vector<SessionInfo> list = sessions;
    std::erase_if(list, [&](const SessionInfo& info) { return info.id == id; });
    // Equal sizes mean that no session had this id, so observers are not told of a stop that
    // changed nothing.
    if (list.size() != sessions.size()) setSessions(std::move(list));
}

void FakeSessions::open(const AgentStart& start) {
    calls.push_back("open");
    opened.push_back(start);
}

bool FakeSessions::show(const SessionID& id) {
    calls.push_back("show");
    shown.push_back(id);
    return showAnswer;
}

void FakeSessions::setTitle(const std::string& title, const SessionID& of) {
    calls.push_back("setTitle");
    titles.emplace_back(title, of);
}

std::vector<AgentInfo> FakeSessions::agents() {
    calls.push_back("agents");
    return agentList;
}

Off FakeSessions::observeAgents(std::function<void(const std::vector<AgentInfo>&)> handler) {
    calls.push_back("observeAgents");
    return agentObservers_.add(std::move(handler));
}

rt::Task<std::optional<std::string>> FakeSessions::lastReply(std::string, SessionID thread, std::string) {
    calls.push_back("lastReply");
    auto found = replies.find(thread.rawValue);
    co_return found == replies.end() ? std::nullopt : std::optional<std::string>(found->second);
}

rt::Task<std::vector<AgentThread>> FakeSessions::threads(Date since, std::int64_t limit) {
    calls.push_back("threads");
    threadQueries.emplace_back(since, limit);
    // The filtering comes after the wait, so threads put into agentThreads during it are found
    // too. A duration of zero or less skips the wait.
    if (threadsTake > rt::Clock::Duration::zero()) co_await rt::sleep(MainThread::loop(), threadsTake);
    std::vector<AgentThread> found;
    // Takes matches in list order, so the limit keeps the first ones and not the newest. The size
    // is compared as a signed number, so a limit of zero or below gives an empty list.
    for (const AgentThread& thread : agentThreads)
        if (thread.updated >= since && static_cast<std::int64_t>(found.size()) < limit) found.push_back(thread);
    co_return found;
}

std::vector<URL> FakeSessions::threadRoots() {
    calls.push_back("threadRoots");
    return roots;
}

bool FakeSessions::threadsChanged(const std::vector<std::string>& paths) {
    calls.push_back("threadsChanged");
    // One relevant path is enough; an empty list of paths answers false.
    return std::ranges::any_of(paths, [&](const std::string& path) {
        return std::ranges::find(relevantPaths, path) != relevantPaths.end();
    });
}

rt::Task<bool> FakeSessions::rename(std::string agent, SessionID thread, std::string) {
    calls.push_back("rename");
    renamed.emplace_back(agent, thread);
    // The answer is preset and agentThreads is not changed; the third argument is not recorded.
    co_return renameAnswer;
}

rt::Task<bool> FakeSessions::remove(std::string agent, SessionID thread) {
    calls.push_back("remove");
    removed.emplace_back(agent, thread);
    co_return removeAnswer;
}

rt::Task<std::optional<std::string>> FakeSessions::screen(SessionID id) {
    calls.push_back("screen");
    // The call is already in calls by now, so it is recorded whichever side answers.
    if (!terminalAccess) co_return co_await SessionsAccess::screen(id);
    if (screenTakes > rt::Clock::Duration::zero()) co_await rt::sleep(MainThread::loop(), screenTakes);
    // A non-empty sequence takes precedence over the fixed text in screens for the same id.
    if (auto sequence = screenSequences.find(id.rawValue); sequence != screenSequences.end() && !sequence->second.empty()) {
        std::string next = sequence->second.front();
        // The last entry is kept and repeats: a sequence of A, B reads as A, B, B and so on.
        if (sequence->second.size() > 1) sequence->second.pop_front();
        co_return next;
    }
    auto found = screens.find(id.rawValue);
    co_return found == screens.end() ? std::nullopt : std::optional<std::string>(found->second);
}

rt::Task<void> FakeSessions::keys(SessionID id, std::vector<std::string> keys) {
    calls.push_back("keys");
    // Without terminal access nothing goes into pressed, and no queued failure is used up.
    if (!terminalAccess) co_return co_await SessionsAccess::keys(id, keys);
    pressed.emplace_back(id, keys);
    throwIfFailing("keys");
}

rt::Task<void> FakeSessions::sendForcing(SessionID id, std::string text) {
    calls.push_back("sendForcing");
    if (!terminalAccess) co_return co_await SessionsAccess::sendForcing(id, text);
    // Kept apart from sent, and failing under its own name: an error queued for "send" does not
    // reach this method.
    forced.emplace_back(id, text);
    throwIfFailing("sendForcing");
}

rt::Task<void> FakeSessions::interrupt(SessionID id) {
    calls.push_back("interrupt");
    if (!terminalAccess) co_return co_await SessionsAccess::interrupt(id);
    interrupted.push_back(id);
    throwIfFailing("interrupt");
}

}  // namespace vexo::testing
