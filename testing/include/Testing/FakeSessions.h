#pragma once

// An in-memory sessions service for plug-in tests: running sessions and agent providers that the
// test sets (observers are told), agent threads it lists, scripted replies, screens and failures,
// and a record of every call. Terminal-level requirements answer from the script, or fall back to
// the kit's defaults when `terminalAccess` is false.

#include "Kit/Sessions.h"
#include "Runtime/Clock.h"
#include "Runtime/ObserverList.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::testing {

class FakeSessions : public SessionsAccess {
public:
    // Requirement names in the order called.
    std::vector<std::string> calls;

    std::vector<SessionInfo> sessions;
    std::vector<AgentInfo> agentList;
    std::vector<AgentThread> agentThreads;                 // what `threads(since:limit:)` lists
    rt::Clock::Duration threadsTake{};                     // how long `threads` takes on the loop's clock
    std::vector<URL> roots;                                // threadRoots
    std::vector<std::string> relevantPaths;                // threadsChanged is true for any of these
    std::map<std::string, std::string> replies;            // lastReply by thread id
    std::map<std::string, std::string> screens;            // screen by session id
    // Screens by session id handed out one per `screen` call, before `screens` answers; the last
    // one stays.
    std::map<std::string, std::deque<std::string>> screenSequences;
    rt::Clock::Duration screenTakes{};                     // how long `screen` takes on the loop's clock
    std::optional<SessionError> failure;                   // thrown by launch, start, send and the terminal calls
    bool showAnswer = true;                                // show(_:)
    bool renameAnswer = true, removeAnswer = true;
    bool terminalAccess = true;                            // false: the kit's defaults

    // What was asked.
    std::vector<AgentStart> launched, started, opened;
    std::vector<std::pair<SessionID, std::string>> sent, forced;
    std::vector<std::pair<SessionID, std::vector<std::string>>> pressed;
    std::vector<SessionID> stopped, shown, interrupted;
    bool stopLingers = false;  // `stop` leaves the session listed: an agent that does not stop
    // Runs once `start` has listed the session, before `start` returns: what its agent did meanwhile.
    std::function<void(const SessionID&)> whileStarting;
    std::vector<std::pair<std::string, SessionID>> titles;
    std::vector<std::pair<std::string, SessionID>> renamed, removed;  // agent and thread
    std::vector<std::pair<Date, std::int64_t>> threadQueries;

    // The next call of the requirement ("send", "keys", "sendForcing", "interrupt", "start",
    // "launch") throws the error; queued errors go one per call, before `failure`.
    void failNext(const std::string& requirement, SessionError error);

    // Replace the lists and tell the observers.
    void setSessions(std::vector<SessionInfo> list);
    void setAgents(std::vector<AgentInfo> list);
    std::size_t observerCount() const { return observers_.size(); }
    std::size_t agentObserverCount() const { return agentObservers_.size(); }

    std::vector<SessionInfo> all() override;
    std::optional<SessionInfo> session(const SessionID& id) override;
    Off observe(std::function<void(const std::vector<SessionInfo>&)> handler) override;
    // The session's command is "<agent> <thread id>"; the thread is the start's or a new one.
    SessionLaunch launch(const AgentStart& start) override;
    SessionLaunch shell(const std::optional<std::string>& folder, const std::optional<SessionID>& id) override;
    // Adds a working session for the start and tells the observers.
    rt::Task<SessionID> start(AgentStart start) override;
    rt::Task<void> send(SessionID id, std::string text) override;
    // Removes the session and tells the observers.
    void stop(const SessionID& id) override;
    void open(const AgentStart& start) override;
    bool show(const SessionID& id) override;
    void setTitle(const std::string& title, const SessionID& of) override;
    std::vector<AgentInfo> agents() override;
    Off observeAgents(std::function<void(const std::vector<AgentInfo>&)> handler) override;
    rt::Task<std::optional<std::string>> lastReply(std::string agent, SessionID thread, std::string folder) override;
    // `agentThreads` updated at or after the date, at most `limit`, in order.
    rt::Task<std::vector<AgentThread>> threads(Date since, std::int64_t limit) override;
    std::vector<URL> threadRoots() override;
    bool threadsChanged(const std::vector<std::string>& paths) override;
    rt::Task<bool> rename(std::string agent, SessionID thread, std::string title) override;
    rt::Task<bool> remove(std::string agent, SessionID thread) override;
    rt::Task<std::optional<std::string>> screen(SessionID id) override;
    rt::Task<void> keys(SessionID id, std::vector<std::string> keys) override;
    rt::Task<void> sendForcing(SessionID id, std::string text) override;
    rt::Task<void> interrupt(SessionID id) override;

private:
    void throwIfFailing(const std::string& requirement);

    std::map<std::string, std::deque<SessionError>> nextFailures_;
    rt::ObserverList<const std::vector<SessionInfo>&> observers_;
    rt::ObserverList<const std::vector<AgentInfo>&> agentObservers_;
};

}  // namespace vexo::testing
