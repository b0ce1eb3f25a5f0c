#pragma once

// The host's sessions: every agent session is a terminal of the terminal core named by the
// session id (which is its thread id) and labelled "vexo" (the id) and "vexo-agent" (the agent).
// Starting plans the launch (AgentLaunch.h), writes the agent's configuration files and asks the
// core to start the terminal; the session list and each session's activity come from the core's
// table (CoreWatch): the sessions are the live terminals, whose status says `working`, `blocked`
// (with its kind), `idle` or `ended`, and no status reads as idle; a terminal whose program ended
// is no session any more, so its thread is started again rather than typed to. Screens, keys,
// typed text, interrupts, titles and stops go through the core's verbs, off the main loop. A
// session that goes from working to idle, or whose terminal ends while it works, is reported to
// `finished` once.
//
// Agents the host offers: its own Claude Code agent ("claude") and every provider plug-ins
// registered (a provider called "claude" is not offered: the host's own answers that name).
// Threads, their roots, the change test, renaming and deleting go to the providers' thread stores;
// the Claude Code agent's threads are read from its transcripts by the thread plug-in itself.
//
// Made through make(); main thread.

#include "Host/AgentLaunch.h"
#include "Host/ContributionRegistry.h"
#include "Host/CoreWatch.h"
#include "Host/TerminalCore.h"

#include "Kit/Sessions.h"
#include "Runtime/MainLoop.h"
#include "Runtime/ObserverList.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo::host {

class HostSessions : public SessionsAccess, public std::enable_shared_from_this<HostSessions> {
    struct Key {};

public:
    using Log = std::function<void(const std::string& event, const std::string& message)>;

    struct Services {
        std::shared_ptr<ContributionRegistry> registry;
        std::shared_ptr<TerminalCore> core;
        std::shared_ptr<CoreWatch> watch;
        // What a launch needs now (the engine's port, the Claude Code program ...).
        std::function<LaunchContext()> context;
        // Opens a stage with the session's tab; brings an existing one forward (false: none).
        std::function<void(const SessionID&, const std::optional<std::string>& title)> openStage;
        std::function<bool(const SessionID&)> showStage;
        // A session finished its turn or ended.
        std::function<void(const SessionInfo&)> finished;
        Log log;
    };

    static std::shared_ptr<HostSessions> make(rt::MainLoop& loop, Services services);
    HostSessions(Key, rt::MainLoop& loop, Services services);
    ~HostSessions() override;

    std::vector<SessionInfo> all() override { return sessions_; }
    std::optional<SessionInfo> session(const SessionID& id) override;
    Off observe(std::function<void(const std::vector<SessionInfo>&)> handler) override;
    SessionLaunch launch(const AgentStart& start) override;
    // The login shell ($SHELL, else /bin/bash, else /bin/sh) in the folder, under the id or a new
    // shell id.
    SessionLaunch shell(const std::optional<std::string>& folder, const std::optional<SessionID>& id) override;
    // A session already running under the thread's id is kept and its id given; a finished one is
    // removed first. Throws SessionError.
    rt::Task<SessionID> start(AgentStart start) override;
    // Types the text (as one paste when it holds a line break) and presses Enter.
    rt::Task<void> send(SessionID id, std::string text) override;
    void stop(const SessionID& id) override;
    // Starts the session when it does not run, and shows it on a stage of its own.
    void open(const AgentStart& start) override;
    bool show(const SessionID& id) override;
    void setTitle(const std::string& title, const SessionID& of) override;
    std::vector<AgentInfo> agents() override;
    Off observeAgents(std::function<void(const std::vector<AgentInfo>&)> handler) override;
    rt::Task<std::optional<std::string>> lastReply(std::string agent, SessionID thread, std::string folder) override;
    rt::Task<std::vector<AgentThread>> threads(Date since, std::int64_t limit) override;
    std::vector<URL> threadRoots() override;
    bool threadsChanged(const std::vector<std::string>& paths) override;
    rt::Task<bool> rename(std::string agent, SessionID thread, std::string title) override;
    rt::Task<bool> remove(std::string agent, SessionID thread) override;
    rt::Task<std::optional<std::string>> screen(SessionID id) override;
    rt::Task<void> keys(SessionID id, std::vector<std::string> keys) override;
    rt::Task<void> sendForcing(SessionID id, std::string text) override;
    // Escape for an agent (it stops its turn), Control-C for a shell.
    rt::Task<void> interrupt(SessionID id) override;

private:
    void begin();
    void refresh();
    // The earliest registered provider of that name; null when none.
    ContributionRegistry::EntryRef provider(const std::string& name) const;
    // A terminal of the session that already runs is kept; the start's prompt is then typed into it.
    rt::Task<SessionID> startPlanned(LaunchPlan plan, std::optional<std::string> prompt);
    rt::Task<void> type(SessionID id, std::string text);
    rt::Task<void> core(std::string verb, base::Json params);
    // Runs a verb for a caller that does not wait, logging a failure.
    void detached(std::string verb, base::Json params, std::function<void(const base::Json&)> done = {});

    rt::MainLoop& loop_;
    Services services_;
    std::vector<SessionInfo> sessions_;
    rt::ObserverList<const std::vector<SessionInfo>&> observers_;
    rt::ObserverList<const std::vector<AgentInfo>&> agentObservers_;
    Off registryObservation_;
    Off watchObservation_;
};

// The activity a terminal's record says: ended once it no longer runs, else its status.
SessionActivity activityOf(const CoreWatch::Terminal& terminal);

// The agent's last reply in a Claude Code transcript: the reply blocks of the last assistant record
// that has any, as the shared Claude Code parser reads them (a subagent's records are not the
// thread's), joined by blank lines; nothing when there is none or the file cannot be read.
std::optional<std::string> lastClaudeReply(const std::filesystem::path& transcript);

}  // namespace vexo::host
