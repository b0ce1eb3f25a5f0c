// Session and agent values (ids, launch JSON, errors, hashing and shell quoting), the sessions
// service's defaults and the scope's session members.

#include "Kit/Sessions.h"

#include "Kit/PluginScope.h"

#include "Hashing.h"

#include "Base/TextShaping.h"

#include <algorithm>

namespace vexo {

// Creates session ids, converts ids and launches to and from JSON, builds session errors and
// quotes text for a shell. The base service's optional operations have defaults: reading a screen
// gives nothing, while sending keys, forcing input and interrupting fail as unavailable. The
// scope's members forward to the host's service and end their observers with the scope. The hashes
// at the end combine the values' fields for use in unordered containers.
SessionID SessionID::newThread() { return SessionID(UUID::random().toLowercaseString()); }

// The "shell-" prefix tells these ids apart from the bare UUIDs of newThread().
SessionID SessionID::newShell() { return SessionID("shell-" + UUID::random().toLowercaseString()); }

base::Json toJSON(const SessionID& id) { return base::Json(id.rawValue); }

// Anything but a JSON string throws before the output is touched. The text itself isn't checked,
// so any string becomes an id.
void fromJSON(const base::Json& json, SessionID& out) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a session id string");
    out = SessionID(*text);
}

base::Json toJSON(const SessionLaunch& launch) {
    return JSONObjectWriter()
        .field("id", launch.id)
        .field("command", launch.command)
        .optionalField("workingDirectory", launch.workingDirectory)
        .field("environment", launch.environment)
        .optionalField("agent", launch.agent)
        .finish();
}

// Fields are assigned one at a time, so if a later one throws, the earlier ones have already been
// overwritten. Pass a fresh value when the old one matters.
void fromJSON(const base::Json& json, SessionLaunch& out) {
    out.id = decodeField<SessionID>(json, "id");
    out.command = decodeField<std::string>(json, "command");
    out.workingDirectory = decodeOptionalField<std::string>(json, "workingDirectory");
    out.environment = decodeField<std::map<std::string, std::string>>(json, "environment");
    out.agent = decodeOptionalField<std::string>(json, "agent");
}

SessionError SessionError::unknownAgent(const std::string& name) {
    return SessionError(Kind::unknownAgent, "No agent provider is called " + name + ".");
}

SessionError SessionError::failed(const std::string& message) { return SessionError(Kind::failed, message); }

SessionError SessionError::unavailable() {
    return SessionError(Kind::unavailable, "Sessions aren't available: VEXO Engine isn't running.");
}

SessionError::~SessionError() = default;

SessionsAccess::~SessionsAccess() = default;

rt::Task<std::optional<std::string>> SessionsAccess::screen(SessionID) { co_return std::nullopt; }

rt::Task<void> SessionsAccess::keys(SessionID, std::vector<std::string>) {
    throw SessionError::unavailable();
    // Never reached, but its presence makes the function a coroutine, so the throw above happens
    // inside the task's body and not in an ordinary call.
    co_return;
}

rt::Task<void> SessionsAccess::sendForcing(SessionID, std::string) {
    throw SessionError::unavailable();
    co_return;
}

rt::Task<void> SessionsAccess::interrupt(SessionID) {
    throw SessionError::unavailable();
    co_return;
}

std::shared_ptr<SessionsAccess> PluginScope::sessions() { return host_->sessions(); }

// The observer is removed when the scope is disposed, so the handler may rely on things that live
// as long as the scope.
void PluginScope::onSessionsChange(std::function<void(const std::vector<SessionInfo>&)> handler) {
    onDispose(host_->sessions()->observe(std::move(handler)));
}

void PluginScope::onAgentsChange(std::function<void(const std::vector<AgentInfo>&)> handler) {
    onDispose(host_->sessions()->observeAgents(std::move(handler)));
}

std::string listedThreadTitle(std::string_view title) {
    return std::string(base::text::prefix(title, AgentThread::titleLimit));
}

namespace {

// Punctuation that both quoting functions let through bare. Space, quotes, "$", "*" and "~" are
// absent, so text holding one of them gets quoted; adding a character here changes both functions.
constexpr std::string_view plainPunctuation = "_@%+=:,./-";

// Inside single quotes a shell treats every character literally except the quote itself. Each
// quote therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string singleQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

}  // namespace

// Judges single bytes, so any non-ASCII text is quoted, because its UTF-8 bytes lie outside the
// ranges. For example a/b-1 stays bare and "a b" becomes 'a b'.
std::string shellQuote(std::string_view text) {
    auto plain = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               plainPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
    };
    // Empty text must become '' or the argument would vanish from the command line.
    bool unchanged = !text.empty();
    for (unsigned char c : text) unchanged = unchanged && plain(c);
    return unchanged ? std::string(text) : singleQuoted(text);
}

// Like shellQuote(), but judges whole Unicode scalars so that names in other scripts stay legible:
// für stays bare here, while shellQuote() quotes it. Empty text still becomes ''.
std::string readableShellQuote(std::string_view text) {
    std::u32string scalars = base::text::scalars(text);
    bool unchanged = !text.empty() && std::all_of(scalars.begin(), scalars.end(), [](char32_t c) {
        // The range check has to come before the narrowing cast. Without it U+2025 would shrink to
        // 0x25, the code of "%", and pass as plain.
        return base::text::isLetterMarkOrNumber(c) || (c < 0x80 && plainPunctuation.find(static_cast<char>(c)) != std::string_view::npos);
    });
    return unchanged ? std::string(text) : singleQuoted(text);
}

}  // namespace vexo

using vexo::detail::Hasher;

// The environment is a map, so it goes in through combineEntries() rather than as a single value.
std::size_t std::hash<vexo::SessionLaunch>::operator()(const vexo::SessionLaunch& launch) const noexcept {
    return Hasher()
        .combine(launch.id)
        .combine(launch.command)
        .combine(launch.workingDirectory)
        .combineEntries(launch.environment)
        .combine(launch.agent)
        .finish();
}

// The state is an enum and is hashed through its integer value, together with the kind.
std::size_t std::hash<vexo::SessionActivity>::operator()(const vexo::SessionActivity& activity) const noexcept {
    return Hasher().combine(static_cast<int>(activity.state())).combine(activity.kind()).finish();
}

std::size_t std::hash<vexo::SessionInfo>::operator()(const vexo::SessionInfo& info) const noexcept {
    return Hasher()
        .combine(info.id)
        .combine(info.agent)
        .combine(info.folder)
        .combine(info.title)
        .combine(info.activity)
        .finish();
}

std::size_t std::hash<vexo::AgentStart>::operator()(const vexo::AgentStart& start) const noexcept {
    return Hasher()
        .combine(start.agent)
        .combine(start.thread)
        .combine(start.folder)
        .combine(start.prompt)
        .combine(start.model)
        .combine(start.title)
        .combine(start.permissionMode)
        .combine(start.effort)
        .finish();
}

std::size_t std::hash<vexo::AgentInfo>::operator()(const vexo::AgentInfo& info) const noexcept {
    return Hasher().combine(info.id).combine(info.title).finish();
}

std::size_t std::hash<vexo::AgentThread::Running>::operator()(const vexo::AgentThread::Running& running) const noexcept {
    return Hasher().combine(running.pid).combine(running.activity).finish();
}

std::size_t std::hash<vexo::AgentThread>::operator()(const vexo::AgentThread& thread) const noexcept {
    return Hasher()
        .combine(thread.id)
        .combine(thread.agent)
        .combine(thread.title)
        .combine(thread.folder)
        .combineDate(thread.updated)
        .combine(thread.firstPrompt)
        .combine(thread.lastPrompt)
        .combine(thread.transcript)
        .combine(thread.running)
        .finish();
}
