// Agent sessions in the terminal core, and the agent providers.

#include "Sessions/HostSessions.h"

#include "Base/FileIO.h"
#include "Base/JsonLines.h"
#include "Base/TranscriptFolder.h"
#include "Kit/Process.h"
#include "Transcripts/ClaudeParser.h"
#include "Transcripts/Log.h"
#include "Runtime/Background.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vexo::host {

namespace {

// Dereferences without a check, so the entry must be non-null and of kind agentProviders. Callers
// take entries from ofKind() with that kind or test for null first.
const Contribution::AgentProvider& payload(const ContributionRegistry::EntryRef& entry) {
    return *entry->contribution.as<Contribution::AgentProvider>();
}

// Turns a core error into the one callers of this class see. A terminal that is gone gets a
// message naming the session; other errors keep their own text.
SessionError sessionErrorOf(const CoreError& error, const SessionID& id) {
    if (isGone(error)) return SessionError::failed("No session is running as " + id.rawValue + ".");
    return SessionError::failed(error.what());
}

// The session a terminal stands for: one labelled as an agent session, live or not.
std::optional<SessionInfo> sessionOf(const CoreWatch::Terminal& terminal) {
    // Both labels are required, so a terminal with only one of them is no agent session.
    // terminalOf() below writes the pair that is read here.
    auto id = terminal.labels.find("vexo");
    auto agent = terminal.labels.find("vexo-agent");
    if (id == terminal.labels.end() || agent == terminal.labels.end()) return std::nullopt;
    return SessionInfo{id->second, agent->second, terminal.cwd, terminal.title, activityOf(terminal)};
}

// The running sessions. A terminal whose program ended stays in the core until its name is started
// again, but runs nothing: counted as its thread's session, it would take messages meant to resume
// the thread and keep the thread from being started again.
std::vector<SessionInfo> sessionsOf(const std::vector<CoreWatch::Terminal>& terminals) {
    std::vector<SessionInfo> sessions;
    for (const CoreWatch::Terminal& terminal : terminals)
        if (terminal.state == "live")
            if (std::optional<SessionInfo> session = sessionOf(terminal)) sessions.push_back(std::move(*session));
    return sessions;
}

// Gives no reply for a null entry or a provider without that function. The arguments are taken by
// value so that the coroutine's frame owns them while it waits.
rt::Task<std::optional<std::string>> providerReply(ContributionRegistry::EntryRef entry, SessionID thread,
                                                   std::string folder) {
    if (!entry || !payload(entry).reply) co_return std::nullopt;
    co_return co_await payload(entry).reply(std::move(thread), std::move(folder));
}

// Finding and reading the transcript touches the disk, so both happen in the background, on copies
// of the arguments.
rt::Task<std::optional<std::string>> claudeReply(SessionID thread, std::string folder, std::filesystem::path home) {
    auto read = [thread, folder, home]() -> std::optional<std::string> {
        std::optional<std::filesystem::path> path = base::transcriptPath(thread.rawValue, folder, home);
        return path ? lastClaudeReply(*path) : std::nullopt;
    };
    co_return co_await rt::background(std::move(read));
}

// Asks the providers one after another and merges their threads, newest first. A provider that
// throws is logged and skipped, so the others still show; a cancellation is passed on and ends the
// whole gathering. Each entry must have `threads->list` set, which threads() ensures.
rt::Task<std::vector<AgentThread>> gather(std::vector<ContributionRegistry::EntryRef> providers, Date since,
                                          std::int64_t limit, HostSessions::Log log) {
    std::vector<AgentThread> all;
    for (const auto& entry : providers) {
        try {
            std::vector<AgentThread> threads = co_await payload(entry).threads->list(since, limit);
            // Providers that read only their CLI's files leave the agent out; resuming, tagging and
            // replies go by it.
            for (AgentThread& thread : threads)
                if (thread.agent.empty()) thread.agent = payload(entry).name;
            all.insert(all.end(), std::make_move_iterator(threads.begin()), std::make_move_iterator(threads.end()));
        } catch (const rt::CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            log("sessions.threadsFailed", payload(entry).id + ": " + error.what());
        }
    }
    // Each provider was given the full limit, so the merged list can be too long and is cut only
    // after sorting. With limit 2, times 10 and 5 from one provider and 8 from another leave 10
    // and 8. The stable sort keeps provider order for equal times, and a negative limit cuts
    // nothing.
    std::ranges::stable_sort(all, [](const AgentThread& a, const AgentThread& b) { return a.updated > b.updated; });
    if (limit >= 0 && all.size() > static_cast<std::size_t>(limit)) all.resize(static_cast<std::size_t>(limit));
    co_return all;
}

// Answers false when there is no provider or it can't rename, and true once the rename went
// through. A failed rename arrives as an exception, not as false.
rt::Task<bool> renameThrough(ContributionRegistry::EntryRef entry, SessionID thread, std::string title) {
    if (!entry || !payload(entry).threads || !payload(entry).threads->rename) co_return false;
    co_await payload(entry).threads->rename(std::move(thread), std::move(title));
    co_return true;
}

// Same contract as renameThrough(): false means not supported, and a failure throws.
rt::Task<bool> removeThrough(ContributionRegistry::EntryRef entry, SessionID thread) {
    if (!entry || !payload(entry).threads || !payload(entry).threads->remove) co_return false;
    co_await payload(entry).threads->remove(std::move(thread));
    co_return true;
}


// An agent session's terminal: named by the session id and labelled as an agent session.
TerminalStart terminalOf(const LaunchPlan& plan) {
    const SessionLaunch& launch = plan.launch;
    TerminalStart terminal;
    terminal.name = launch.id.rawValue;
    terminal.argv = plan.argv;
    terminal.cwd = launch.workingDirectory;
    terminal.environment = launch.environment;
    // These labels are how the session is recognised later: sessionOf() reads id and agent back
    // from the core's terminal, and interrupt() goes by "vexo-agent" to choose its key.
    terminal.labels = {{"vexo", launch.id.rawValue}, {"vexo-agent", launch.agent.value_or("")}};
    terminal.agent = launch.agent.value_or("");
    terminal.title = plan.title;
    return terminal;
}

// Creates missing parent folders first, since the write needs them. Mode 0600 leaves the files
// readable and writable by their owner only.
void writeFiles(const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
    for (const auto& [path, content] : files) {
        std::filesystem::create_directories(path.parent_path());
        base::writeFileAtomically(path, content, {.mode = 0600});
    }
}

}  // namespace

// The terminal's own state outranks the reported status: a program that stopped while "working"
// counts as ended. The status may be a bare word or an object, and only the object can carry a
// kind, as in {"state": "blocked", "kind": "..."}. A missing or unknown state counts as idle.
SessionActivity activityOf(const CoreWatch::Terminal& terminal) {
    if (terminal.state != "live") return SessionActivity::ended();
    if (!terminal.status) return SessionActivity::idle();
    std::optional<std::string> state;
    std::optional<std::string> kind;
    if (const std::string* word = terminal.status->asString()) {
        state = *word;
    } else {
        state = terminal.status->stringAt("state");
        kind = terminal.status->stringAt("kind");
    }
    if (state == "working") return SessionActivity::working();
    if (state == "blocked") return SessionActivity::blocked(kind);
    if (state == "ended") return SessionActivity::ended();
    return SessionActivity::idle();
}

// Returns the text of the last assistant record that has any, or nothing if the file can't be
// opened or holds none. Reading from the end spares long transcripts a full parse.
std::optional<std::string> lastClaudeReply(const std::filesystem::path& transcript) {
    int fd = ::open(transcript.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    std::optional<std::string> reply;
    // Read a growing tail until it holds an answer or the whole file was read.
    for (off_t tail = 1 << 20;; tail *= 4) {
        // The tail starts at 1 MiB and grows fourfold. A 5 MiB file is read from offset 4 MiB,
        // then from 1 MiB, then from 0, where the search ends whatever it found.
        const off_t from = std::max<off_t>(0, size - tail);
        std::string bytes(static_cast<std::size_t>(size - from), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), from) != static_cast<ssize_t>(bytes.size())) break;
        // A tail that starts inside the file most likely begins in the middle of a line, so
        // everything up to the first line break is cut. If there is no break, nothing remains and
        // the next, larger tail is tried.
        if (from > 0) bytes.erase(0, bytes.find('\n') == std::string::npos ? bytes.size() : bytes.find('\n') + 1);
        base::JsonLineReader lines(bytes);
        transcripts::ClaudeParser parser;
        while (lines.next()) {
            // A plain text search is cheaper than parsing and skips most other records. It can
            // also match a line that merely mentions the word, so the type is checked again after
            // parsing.
            if (lines.line().find("\"assistant\"") == std::string_view::npos) continue;
            std::optional<base::Json> record = lines.tryParse();
            if (!record || record->stringAt("type") != "assistant") continue;
            // Each record on its own: only its reply blocks are wanted.
            transcripts::Log blocks;
            parser.feed(*record, blocks);
            std::string joined;
            for (const transcripts::Entry& entry : blocks.entries())
                if (const transcripts::Entry::Assistant* words = entry.assistant())
                    joined += (joined.empty() ? "" : "\n\n") + words->text;
            // Later records overwrite earlier ones, so the last one with text wins. A record
            // without text, such as one with only a tool call, leaves the earlier reply in place.
            if (!joined.empty()) reply = std::move(joined);
        }
        if (reply || from == 0) break;
    }
    ::close(fd);
    return reply;
}

// Observing is set up in begin() and not in the constructor because weak_from_this() works only
// once the shared_ptr owns the object.
std::shared_ptr<HostSessions> HostSessions::make(rt::MainLoop& loop, Services services) {
    auto sessions = std::make_shared<HostSessions>(Key{}, loop, std::move(services));
    sessions->begin();
    return sessions;
}

HostSessions::HostSessions(Key, rt::MainLoop& loop, Services services) : loop_(loop), services_(std::move(services)) {}

HostSessions::~HostSessions() {
    if (registryObservation_) registryObservation_();
    if (watchObservation_) watchObservation_();
}

// Connects the two sources of change: the registry for the list of agents, the watch for the
// sessions. Both handlers hold the object weakly, so being observed doesn't keep it alive.
// sessions_ is filled directly, without refresh(), so sessions found at the start are not
// announced as changes.
void HostSessions::begin() {
    std::weak_ptr<HostSessions> weak = weak_from_this();
    registryObservation_ =
        services_.registry->observe([weak](const ContributionRegistry::Entry& entry, ContributionRegistry::Change) {
            auto self = weak.lock();
            if (self && entry.contribution.kind() == ContributionKind::agentProviders)
                self->agentObservers_.fire(self->agents());
        });
    watchObservation_ = services_.watch->observe([weak] {
        if (auto self = weak.lock()) self->refresh();
    });
    sessions_ = sessionsOf(services_.watch->terminals());
}

// Compares the running sessions with the last known ones and does nothing if they are equal.
// Otherwise it reports the agents that came to rest, then fires the observers with the new list.
void HostSessions::refresh() {
    std::vector<SessionInfo> sessions = sessionsOf(services_.watch->terminals());
    if (sessions == sessions_) return;
    // Replaced before any callback runs, so a handler that calls session() sees the new state. The
    // old list stays here for the comparison.
    std::vector<SessionInfo> before = std::exchange(sessions_, sessions);
    // A working session comes to rest when its agent goes idle or its terminal ends; a removed
    // terminal was stopped on purpose.
    for (const CoreWatch::Terminal& terminal : services_.watch->terminals()) {
        // Goes through all terminals, not just the new list, because sessionsOf() leaves out ended
        // ones. A session going from working to ended is therefore still found and reported. It
        // happens once: the next time, `before` no longer contains it.
        std::optional<SessionInfo> now = sessionOf(terminal);
        if (!now) continue;
        auto was = std::ranges::find_if(before, [&](const SessionInfo& s) { return s.id == now->id; });
        const bool wasWorking = was != before.end() && was->activity.state() == SessionActivity::State::working;
        // Blocked is not rest: an agent waiting on a prompt hasn't finished. If it goes from
        // working to blocked and then to idle, `finished` isn't called, since the state just
        // before was not working.
        const bool rests =
            now->activity.state() == SessionActivity::State::idle || now->activity.state() == SessionActivity::State::ended;
        if (wasWorking && rests && services_.finished) services_.finished(*now);
    }
    observers_.fire(sessions_);
}

// Looks only at running sessions, so a terminal whose program ended is not found even while the
// core still keeps it.
std::optional<SessionInfo> HostSessions::session(const SessionID& id) {
    auto found = std::ranges::find_if(sessions_, [&](const SessionInfo& s) { return s.id == id; });
    if (found == sessions_.end()) return std::nullopt;
    return *found;
}

Off HostSessions::observe(std::function<void(const std::vector<SessionInfo>&)> handler) {
    return observers_.add(std::move(handler));
}

// Claude is handled by this class itself, so a null result means either Claude or an unknown name.
// If two providers share a name the first counts, as in agents().
ContributionRegistry::EntryRef HostSessions::provider(const std::string& name) const {
    if (name == kClaudeAgent) return nullptr;
    for (const auto& entry : services_.registry->ofKind(ContributionKind::agentProviders))
        if (payload(entry).name == name) return entry;
    return nullptr;
}

// Only plans: no file is written and no terminal started.
SessionLaunch HostSessions::launch(const AgentStart& start) {
    return planLaunch(start, *services_.registry, services_.context()).launch;
}

// Describes a login shell without starting it. An id is made up only if none was given, and no
// agent is set.
SessionLaunch HostSessions::shell(const std::optional<std::string>& folder, const std::optional<SessionID>& id) {
    return SessionLaunch{id.value_or(SessionID::newShell()), shellQuote(loginShell()), folder, {}, std::nullopt};
}

// Plans the launch, refuses one that can't work, and leaves the rest to startPlanned(). The shared
// pointer in the frame keeps the object alive across the waits, as in the other coroutines here
// that use members after waiting.
rt::Task<SessionID> HostSessions::start(AgentStart start) {
    auto self = shared_from_this();
    const LaunchContext context = services_.context();
    LaunchPlan plan = planLaunch(start, *services_.registry, context);
    // A running session of the thread is kept whatever its plan says; a new one must be able to start.
    if (std::optional<std::string> problem = launchProblem(plan, context); problem && !session(plan.launch.id))
        throw SessionError::failed(*problem);
    rt::Task<SessionID> starting = startPlanned(std::move(plan), start.prompt);
    co_return co_await std::move(starting);
}

// The order matters: the configuration files are written before the terminal starts, so the agent
// finds them when it runs. If writing fails, no terminal is started.
rt::Task<SessionID> HostSessions::startPlanned(LaunchPlan plan, std::optional<std::string> prompt) {
    auto self = shared_from_this();
    const SessionLaunch& launch = plan.launch;
    const SessionID id = launch.id;
    // Named first: GCC 12 destroys a lambda made inside a co_await expression twice.
    auto write = [files = plan.files] { writeFiles(files); };
    try {
        co_await rt::background(std::move(write));
    } catch (const rt::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        throw SessionError::failed(std::string("Couldn't write the agent's configuration: ") + error.what());
    }
    rt::Task<StartedTerminal> starting = startTerminal(services_.core, services_.watch, terminalOf(plan));
    StartedTerminal started;
    try {
        started = co_await std::move(starting);
    } catch (const CoreError& error) {
        throw SessionError::failed(error.what());
    }
    // The watch is told before any prompt is sent, because send() looks the terminal up there to
    // see whether it is blocked.
    services_.watch->noteStarted(started.record);
    if (!started.adopted)
        services_.log("session.start", id.rawValue + " (" + *launch.agent + ") in " +
                                           launch.workingDirectory.value_or("the core's home folder"));
    // The session was already running (started meanwhile, say by opening its thread): its command
    // line never carried this prompt, so it goes in as typed text.
    if (started.adopted && prompt && !prompt->empty()) {
        rt::Task<void> sending = send(id, std::move(*prompt));
        co_await std::move(sending);
    }
    co_return id;
}

// The one place where write and key requests are awaited and a CoreError becomes a SessionError.
// The id comes from the "terminal" field of the parameters and is needed only for the message.
rt::Task<void> HostSessions::core(std::string verb, base::Json params) {
    auto self = shared_from_this();
    const SessionID id = params.stringAt("terminal").value_or("");
    try {
        co_await services_.core->run(verb, params);
    } catch (const CoreError& error) {
        throw sessionErrorOf(error, id);
    }
}

// Writes the text, waits for the core, and only then presses Enter, so the submit can't overtake
// the text. If the write fails, Enter isn't sent. Text without a line break goes as it is; "a\nb"
// is wrapped in the paste markers first.
rt::Task<void> HostSessions::type(SessionID id, std::string words) {
    auto self = shared_from_this();
    // A line break would submit early: the whole text goes as one bracketed paste.
    if (words.find_first_of("\r\n") != std::string::npos) words = "\x1b[200~" + words + "\x1b[201~";
    base::Json text = forTerminal(id.rawValue, "text", words);
    base::Json enter = forTerminal(id.rawValue, "keys", base::JsonArray{base::Json("Enter")});
    co_await core(CoreVerb::write, std::move(text));
    co_await core(CoreVerb::keys, std::move(enter));
}

// A terminal the watch doesn't know passes the check, and the core then decides. The state is the
// one last seen by the watch, not asked for anew.
rt::Task<void> HostSessions::send(SessionID id, std::string text) {
    // Typed into an open prompt, the text would answer it: only `sendForcing` may.
    if (const CoreWatch::Terminal* terminal = services_.watch->find(id.rawValue);
        terminal && activityOf(*terminal).state() == SessionActivity::State::blocked)
        throw SessionError::failed("The agent is waiting on a prompt; answer it first.");
    auto self = shared_from_this();
    rt::Task<void> typing = type(std::move(id), std::move(text));
    co_await std::move(typing);
}

// Skips the blocked check of send(), so the text can answer an open prompt. It hands back the task
// of type() directly, without a coroutine of its own.
rt::Task<void> HostSessions::sendForcing(SessionID id, std::string text) {
    return type(std::move(id), std::move(text));
}

rt::Task<void> HostSessions::keys(SessionID id, std::vector<std::string> keys) {
    base::JsonArray names(keys.begin(), keys.end());
    return core("keys", forTerminal(id.rawValue, "keys", std::move(names)));
}

// Agents get Escape and other terminals Ctrl-C. A terminal the watch doesn't know is treated as an
// agent.
rt::Task<void> HostSessions::interrupt(SessionID id) {
    const CoreWatch::Terminal* terminal = services_.watch->find(id.rawValue);
    const bool agent = !terminal || terminal->labels.contains("vexo-agent");
    return keys(std::move(id), {agent ? "Escape" : "C-c"});
}

// Returns the visible text, or nothing if the core fails or sends no lines. An entirely blank
// screen gives an empty string, which is different from nothing.
rt::Task<std::optional<std::string>> HostSessions::screen(SessionID id) {
    auto self = shared_from_this();
    base::Json screen;
    try {
        rt::Task<base::Json> reading = services_.core->run(CoreVerb::screen, forTerminal(id.rawValue));
        screen = co_await std::move(reading);
    } catch (const CoreError&) {
        co_return std::nullopt;
    }
    const base::Json* lines = screen.find("lines");
    if (!lines || !lines->asArray()) co_return std::nullopt;
    std::vector<std::string> rows;
    for (const base::Json& line : *lines->asArray()) {
        const std::string* row = line.asString();
        // A row that is not a string becomes an empty one, so the rows after it keep their place.
        // Trailing spaces and trailing empty rows go, empty rows in between stay: "a  ", "", "b",
        // "  " becomes "a", an empty row and "b".
        std::string trimmed = row ? *row : std::string();
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        rows.push_back(std::move(trimmed));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < rows.size(); ++i) joined += (i == 0 ? "" : "\n") + rows[i];
    co_return joined;
}

// Runs a core request without anyone waiting for it, so a CoreError ends in the log. A terminal
// that is already gone counts as done: `done` is then called with a null value, which handlers
// must expect. The coroutine holds a shared pointer, so the object lives until the answer is in.
void HostSessions::detached(std::string verb, base::Json params, std::function<void(const base::Json&)> done) {
    auto run = [](std::shared_ptr<HostSessions> self, std::string verb, base::Json params,
                  std::function<void(const base::Json&)> done) -> rt::Task<void> {
        const std::string terminal = params.stringAt("terminal").value_or("");
        try {
            base::Json answer = co_await self->services_.core->run(verb, params);
            if (done) done(answer);
        } catch (const CoreError& error) {
            if (isGone(error) && done) done(base::Json());
            else self->services_.log("session." + verb + ".failed", terminal + ": " + error.what());
        }
    };
    rt::spawn(loop_, run(shared_from_this(), std::move(verb), std::move(params), std::move(done)));
}

// The terminal is forgotten only when the core has confirmed the kill or says it is gone. After
// another error it stays in the watch, as it may still be running.
void HostSessions::stop(const SessionID& id) {
    std::weak_ptr<HostSessions> weak = weak_from_this();
    detached("kill", forTerminal(id.rawValue), [weak, id](const base::Json&) {
        auto self = weak.lock();
        if (!self) return;
        self->services_.watch->forget(id.rawValue);
        self->services_.log("session.stop", id.rawValue);
    });
}

// Starts the session and brings up its stage, opening a new one only if none could be shown. It
// returns at once; failures are only logged. The thread id is chosen before the coroutine starts,
// so the error message can always name it.
void HostSessions::open(const AgentStart& request) {
    AgentStart start = request;
    if (!start.thread) start.thread = SessionID::newThread();
    auto run = [](std::shared_ptr<HostSessions> self, AgentStart start) -> rt::Task<void> {
        try {
            SessionID id = co_await self->start(start);
            if (!self->services_.showStage(id)) self->services_.openStage(id, start.title);
        } catch (const rt::CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            self->services_.log("session.open.failed", start.thread->rawValue + ": " + error.what());
        }
    };
    rt::spawn(loop_, run(shared_from_this(), std::move(start)));
}

bool HostSessions::show(const SessionID& id) { return services_.showStage(id); }

void HostSessions::setTitle(const std::string& title, const SessionID& of) {
    std::weak_ptr<HostSessions> weak = weak_from_this();
    // The answer is null when the terminal is gone, and then there is no record to pass to the
    // watch.
    detached("set", forTerminal(of.rawValue, "title", title), [weak](const base::Json& record) {
        if (auto self = weak.lock(); self && !record.isNull()) self->services_.watch->noteTitle(record);
    });
}

// Claude comes first, then the providers in registry order. A provider whose name is already in
// the list is left out, which also covers one named like Claude.
std::vector<AgentInfo> HostSessions::agents() {
    std::vector<AgentInfo> agents{AgentInfo{std::string(kClaudeAgent), "Claude Code"}};
    for (const auto& entry : services_.registry->ofKind(ContributionKind::agentProviders))
        if (std::ranges::none_of(agents, [&](const AgentInfo& a) { return a.id == payload(entry).name; }))
            agents.push_back(AgentInfo{payload(entry).name, payload(entry).title});
    return agents;
}

Off HostSessions::observeAgents(std::function<void(const std::vector<AgentInfo>&)> handler) {
    return agentObservers_.add(std::move(handler));
}

// Claude's reply is read from its transcript; other agents are asked through their provider, and
// an unknown agent gives no reply.
rt::Task<std::optional<std::string>> HostSessions::lastReply(std::string agent, SessionID thread, std::string folder) {
    if (agent == kClaudeAgent) return claudeReply(std::move(thread), std::move(folder), services_.context().claudeHome());
    return providerReply(provider(agent), std::move(thread), std::move(folder));
}

// Picks the providers that can list threads, leaving Claude out. gather() receives its own copies
// of the entries and the log function, so it needs nothing from this object while it waits.
rt::Task<std::vector<AgentThread>> HostSessions::threads(Date since, std::int64_t limit) {
    std::vector<ContributionRegistry::EntryRef> providers;
    for (const auto& entry : services_.registry->ofKind(ContributionKind::agentProviders))
        if (payload(entry).name != kClaudeAgent && payload(entry).threads && payload(entry).threads->list)
            providers.push_back(entry);
    return gather(std::move(providers), since, limit, services_.log);
}

// Each root appears once, in the order first met, even if several providers share it.
std::vector<URL> HostSessions::threadRoots() {
    std::vector<URL> roots;
    for (const auto& entry : services_.registry->ofKind(ContributionKind::agentProviders))
        if (payload(entry).name != kClaudeAgent && payload(entry).threads)
            for (const URL& root : payload(entry).threads->roots)
                if (std::ranges::find(roots, root) == roots.end()) roots.push_back(root);
    return roots;
}

bool HostSessions::threadsChanged(const std::vector<std::string>& paths) {
    // Every provider hears of the change: answering yes also drops what it has cached.
    bool changed = false;
    // The call to `relevant` stands in the condition and must run for each provider. Returning at
    // the first yes, or using any_of, would leave the later ones with outdated caches.
    for (const auto& entry : services_.registry->ofKind(ContributionKind::agentProviders))
        if (payload(entry).name != kClaudeAgent && payload(entry).threads && payload(entry).threads->relevant &&
            payload(entry).threads->relevant(paths))
            changed = true;
    return changed;
}

// Gives false for Claude as well, because provider() returns null for it.
rt::Task<bool> HostSessions::rename(std::string agent, SessionID thread, std::string title) {
    return renameThrough(provider(agent), std::move(thread), std::move(title));
}

// Like rename(), false for Claude, for an unknown agent and for a provider that can't remove
// threads.
rt::Task<bool> HostSessions::remove(std::string agent, SessionID thread) {
    return removeThrough(provider(agent), std::move(thread));
}

}  // namespace vexo::host
