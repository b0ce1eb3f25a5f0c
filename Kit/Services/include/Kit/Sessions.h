#pragma once

// The values in which the host and plug-ins talk about agent and shell sessions and agents' stored
// conversations (threads): ids, launches, activity, running sessions, agent starts, session errors,
// agent providers and their thread stores, agent command lines, and POSIX shell quoting. Plain
// values, any thread.
//
// `SessionsAccess` is the host's service of sessions, on the main thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// The id of an agent or shell session; an agent session's id is also its thread's id.
struct VEXO_EXPORT SessionID {
    std::string rawValue;

    SessionID() = default;
    SessionID(std::string rawValue) : rawValue(std::move(rawValue)) {}
    SessionID(const char* rawValue) : rawValue(rawValue) {}

    // A new random UUID in lower case: "1b4e28ba-2fa1-11d2-883f-0016d3cca427".
    static SessionID newThread();
    // "shell-" and a new lower-case UUID.
    static SessionID newShell();

    const std::string& description() const { return rawValue; }

    friend auto operator<=>(const SessionID&, const SessionID&) = default;
};

VEXO_EXPORT base::Json toJSON(const SessionID& id);
VEXO_EXPORT void fromJSON(const base::Json& json, SessionID& out);

// The command the host runs in a terminal for one session.
struct SessionLaunch {
    SessionID id;
    std::string command;
    std::optional<std::string> workingDirectory;
    std::map<std::string, std::string> environment;
    std::optional<std::string> agent;  // absent for a plain shell

    friend bool operator==(const SessionLaunch&, const SessionLaunch&) = default;
};

VEXO_EXPORT base::Json toJSON(const SessionLaunch& launch);
VEXO_EXPORT void fromJSON(const base::Json& json, SessionLaunch& out);

// What an agent session is doing.
class VEXO_EXPORT SessionActivity {
public:
    enum class State { working, blocked, idle, ended };

    static SessionActivity working() { return SessionActivity(State::working, std::nullopt); }
    // Waiting for the user; `kind` names what for, when known.
    static SessionActivity blocked(std::optional<std::string> kind = std::nullopt) {
        return SessionActivity(State::blocked, std::move(kind));
    }
    static SessionActivity idle() { return SessionActivity(State::idle, std::nullopt); }
    static SessionActivity ended() { return SessionActivity(State::ended, std::nullopt); }

    State state() const { return state_; }
    // The kind of a blocked activity; always absent for the other states.
    const std::optional<std::string>& kind() const { return kind_; }

    friend bool operator==(const SessionActivity&, const SessionActivity&) = default;

private:
    SessionActivity(State state, std::optional<std::string> kind) : state_(state), kind_(std::move(kind)) {}
    State state_;
    std::optional<std::string> kind_;
};

// A running session as the host reports it.
struct SessionInfo {
    SessionID id;
    std::optional<std::string> agent;  // absent for a shell
    std::optional<std::string> folder;
    std::optional<std::string> title;
    SessionActivity activity = SessionActivity::idle();

    friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

// What an agent session is started or opened with.
struct AgentStart {
    std::string agent;                // "claude" for Claude Code
    std::optional<SessionID> thread;  // absent leaves the id to the host
    std::string folder;
    std::optional<std::string> prompt;
    std::optional<std::string> model;
    std::optional<std::string> title;
    std::optional<std::string> permissionMode;
    std::optional<std::string> effort;

    friend bool operator==(const AgentStart&, const AgentStart&) = default;
};

// The error of a session operation; what() is the user-facing message.
class VEXO_EXPORT SessionError : public std::runtime_error {
public:
    enum class Kind { unknownAgent, failed, unavailable };

    static SessionError unknownAgent(const std::string& name);
    static SessionError failed(const std::string& message);
    static SessionError unavailable();
    ~SessionError() override;

    Kind kind() const noexcept { return kind_; }
    std::string description() const { return what(); }

    friend bool operator==(const SessionError& a, const SessionError& b) {
        return a.kind_ == b.kind_ && a.description() == b.description();
    }

private:
    SessionError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

// An agent provider as the host lists it.
struct AgentInfo {
    std::string id;  // the provider's name, as AgentStart::agent and SessionInfo::agent carry it
    std::string title;

    friend bool operator==(const AgentInfo&, const AgentInfo&) = default;
};

// An agent's stored conversation as its provider lists it.
struct AgentThread {
    // A process of the agent that runs the thread.
    struct Running {
        std::int32_t pid = 0;
        SessionActivity activity = SessionActivity::working();

        friend bool operator==(const Running&, const Running&) = default;
    };

    SessionID id;
    std::string agent;
    std::optional<std::string> title;
    std::optional<std::string> folder;
    Date updated;
    std::optional<std::string> firstPrompt;
    std::optional<std::string> lastPrompt;
    std::optional<URL> transcript;  // a file URL
    std::optional<Running> running;

    // The most characters of a title a thread list holds: a title read from an agent's files (a
    // workspace name, a title file) may be of any size.
    static constexpr std::size_t titleLimit = 200;

    friend bool operator==(const AgentThread&, const AgentThread&) = default;
};

// A thread's title as lists hold it: cut to AgentThread::titleLimit characters.
VEXO_EXPORT std::string listedThreadTitle(std::string_view title);

// A provider's thread store, handed to the host when the provider registers. None of the
// functions is bound to the main thread. `rename` and `remove` are empty when the provider cannot
// rename or delete threads (`remove` deletes: "delete" is a C++ keyword).
struct AgentThreads {
    // The provider's threads updated since the date, at most that many.
    std::function<rt::Task<std::vector<AgentThread>>(Date since, std::int64_t limit)> list;
    // Folders under which the provider's transcript files live, for the host to watch.
    std::vector<URL> roots;
    // Whether any of the changed file paths concerns the provider's threads.
    std::function<bool(const std::vector<std::string>& paths)> relevant;
    std::function<rt::Task<void>(SessionID thread, std::string title)> rename;
    std::function<rt::Task<void>(SessionID thread)> remove;
};

// What the host asks an agent provider to turn into a command line.
struct AgentRequest {
    SessionID thread;
    std::string folder;
    std::optional<std::string> prompt;
    std::optional<std::string> model;
    std::optional<URL> mcp;       // the MCP endpoint for the agent's tools
    // The key every request to the endpoints must carry ("Authorization: Bearer <key>"). A secret:
    // it goes into the agent's private files or environment, never into its command line.
    std::optional<std::string> mcpKey;
    // A private file the host writes before the start: the endpoint as the HTTP server "vexo" of
    // an "mcpServers" object, with the key's Authorization header.
    std::optional<std::filesystem::path> mcpConfig;
    std::optional<URL> loadHook;  // the endpoint of the agent's pre-tool-use hook
    std::optional<std::string> instructions;
    std::vector<std::string> arguments;
    std::optional<std::string> permissionMode;
    std::optional<std::string> effort;

    AgentRequest() = default;
    AgentRequest(SessionID thread, std::string folder, std::optional<std::string> prompt,
                 std::optional<std::string> model)
        : thread(std::move(thread)), folder(std::move(folder)), prompt(std::move(prompt)), model(std::move(model)) {}
};

// What a provider returns for an AgentRequest: one shell command line (words from data quoted
// with shellQuote) and variables to add.
struct AgentProgram {
    std::string command;
    std::map<std::string, std::string> environment;
};

// The text as one word that a POSIX shell reads back exactly: unchanged when it is not empty and
// made only of ASCII letters, digits and _@%+=:,./- ; otherwise in single quotes, each single
// quote written as '\''.
VEXO_EXPORT std::string shellQuote(std::string_view text);
// As shellQuote, with the letters, marks and numbers of every script also left unquoted: for
// command lines people read and copy.
VEXO_EXPORT std::string readableShellQuote(std::string_view text);

// The host's service of running sessions and agent threads, as plug-ins see it. Bound to the main
// thread: synchronous requirements are called there and asynchronous ones run there. Operations
// that can fail throw SessionError. The last four requirements have kit defaults for hosts
// without terminal-level access to sessions.
class VEXO_EXPORT SessionsAccess {
public:
    virtual ~SessionsAccess();

    // Every running session, agent and shell.
    virtual std::vector<SessionInfo> all() = 0;
    virtual std::optional<SessionInfo> session(const SessionID& id) = 0;
    // Calls the handler with the session list whenever it changes.
    virtual Off observe(std::function<void(const std::vector<SessionInfo>&)> handler) = 0;
    // What starting the request would run, built without running anything.
    virtual SessionLaunch launch(const AgentStart& start) = 0;
    // A plain shell in the folder, under the id when one is given.
    virtual SessionLaunch shell(const std::optional<std::string>& folder, const std::optional<SessionID>& id) = 0;
    // Starts an agent session for the request; its id.
    virtual rt::Task<SessionID> start(AgentStart start) = 0;
    // Sends a message to the session's agent.
    virtual rt::Task<void> send(SessionID id, std::string text) = 0;
    virtual void stop(const SessionID& id) = 0;
    // Opens an agent session for the request in the host's workspace.
    virtual void open(const AgentStart& start) = 0;
    // Brings the session's tab forward; false when there is none (callers then `open` the thread).
    virtual bool show(const SessionID& id) = 0;
    virtual void setTitle(const std::string& title, const SessionID& of) = 0;
    // The agent providers the host offers, its own and those that plug-ins registered.
    virtual std::vector<AgentInfo> agents() = 0;
    virtual Off observeAgents(std::function<void(const std::vector<AgentInfo>&)> handler) = 0;
    // The agent's last reply in a thread; nothing when there is none.
    virtual rt::Task<std::optional<std::string>> lastReply(std::string agent, SessionID thread, std::string folder) = 0;
    // The threads of every provider updated since the date, at most `limit`.
    virtual rt::Task<std::vector<AgentThread>> threads(Date since, std::int64_t limit) = 0;
    // The folders under which the providers' transcripts lie.
    virtual std::vector<URL> threadRoots() = 0;
    // Whether changed file paths concern any provider's threads.
    virtual bool threadsChanged(const std::vector<std::string>& paths) = 0;
    // Renames a thread through its provider; true when it was done.
    virtual rt::Task<bool> rename(std::string agent, SessionID thread, std::string title) = 0;
    // Deletes a thread through its provider; true when it was done. ("delete" is a C++ keyword.)
    virtual rt::Task<bool> remove(std::string agent, SessionID thread) = 0;

    // The visible text of the session's terminal. Default: nothing.
    virtual rt::Task<std::optional<std::string>> screen(SessionID id);
    // Presses the named keys in the session's terminal, in order. Default: fails with `unavailable`.
    virtual rt::Task<void> keys(SessionID id, std::vector<std::string> keys);
    // Types the text and submits it even while the agent shows a question. Default: fails with
    // `unavailable`.
    virtual rt::Task<void> sendForcing(SessionID id, std::string text);
    // Interrupts what the agent is doing. Default: fails with `unavailable`.
    virtual rt::Task<void> interrupt(SessionID id);
};

}  // namespace vexo

template <>
struct std::hash<vexo::SessionID> {
    std::size_t operator()(const vexo::SessionID& id) const noexcept { return std::hash<std::string>()(id.rawValue); }
};
template <>
struct std::hash<vexo::SessionLaunch> {
    VEXO_EXPORT std::size_t operator()(const vexo::SessionLaunch& launch) const noexcept;
};
template <>
struct std::hash<vexo::SessionActivity> {
    VEXO_EXPORT std::size_t operator()(const vexo::SessionActivity& activity) const noexcept;
};
template <>
struct std::hash<vexo::SessionInfo> {
    VEXO_EXPORT std::size_t operator()(const vexo::SessionInfo& info) const noexcept;
};
template <>
struct std::hash<vexo::AgentStart> {
    VEXO_EXPORT std::size_t operator()(const vexo::AgentStart& start) const noexcept;
};
template <>
struct std::hash<vexo::AgentInfo> {
    VEXO_EXPORT std::size_t operator()(const vexo::AgentInfo& info) const noexcept;
};
template <>
struct std::hash<vexo::AgentThread::Running> {
    VEXO_EXPORT std::size_t operator()(const vexo::AgentThread::Running& running) const noexcept;
};
template <>
struct std::hash<vexo::AgentThread> {
    VEXO_EXPORT std::size_t operator()(const vexo::AgentThread& thread) const noexcept;
};
