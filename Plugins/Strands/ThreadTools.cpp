// The MCP thread tools list_threads, read_thread, send_to_thread and show_thread, and the model
// operations they share: resolving an agent's thread argument, status words and ages.

#include "ThreadsModel.h"

#include "Recent.h"
#include "TextShaping.h"

#include "Kit/MainThread.h"
#include "Kit/ProjectPatterns.h"

#include "Base/Graphemes.h"
#include "Base/RepositoryRoot.h"

#include "Runtime/Background.h"
#include "Runtime/Sleep.h"

#include <climits>
#include <cstdlib>

namespace vexo::strands {

namespace {

using namespace std::chrono_literals;

// Serves the agent-callable tools from a weakly held ThreadsModel: registerTools binds each schema
// to a coroutine, and each coroutine awaits firstScan before it locks the model. The tools that
// take a thread argument turn it into a record through resolve, which also covers sessions the
// merged list lacks. Strong references are dropped before the long awaits that follow, so a
// waiting call doesn't keep the model alive. Refusals are thrown as MCPToolError, and successes
// come back as plain text.
constexpr std::string_view listDescription =
    "List the threads (Claude Code, and Codex or Copilot CLI ones when their plugins are on) in a project on this "
    "Mac, most recent first: each one's id, its name if running (what SendMessage takes), whether it's working, "
    "waiting for the user, idle or stopped, when it last changed, its folder and title, and the last thing the user "
    "asked it. Another agent's threads say which agent. Defaults to this session's project.";
constexpr std::string_view readDescription =
    "Read a thread's latest messages: what the user asked, what the agent replied and, with tools true, a line per "
    "tool call. Codex and Copilot CLI threads give only their last reply.";
constexpr std::string_view sendDescription =
    "Send a message to another thread, as if the user typed it. A thread running in VEXO gets it typed into its "
    "terminal (queued if it's mid-turn); a stopped thread is resumed with it, in the background. Refused while the "
    "thread waits on a question or permission prompt, which the text would answer, and for a thread running outside "
    "VEXO (message that one with SendMessage).";
constexpr std::string_view showDescription =
    "Open a thread in VEXO's window for the user, as clicking it in the threads list does. It resumes the thread's "
    "session if it isn't running. Use it when the user asks to see a thread.";
// Shared by send_to_thread and show_thread; read_thread carries a longer wording of its own.
constexpr std::string_view threadArgument = "Its id, the start of its id, or its running name.";

// Characters of a message to another thread: raised above the kit's limit for a text, since a
// message may carry what the user would paste (a log, a file, a long brief).
constexpr std::int64_t messageLength = 256 * 1024;
// Seconds. A longer wait is shortened, not refused: 1000 waits 300. The read_thread schema states
// the same number in words, so the two change together.
constexpr std::int64_t maxWait = 300;
// How long read_thread gives a thread not yet seen working to begin its turn. Without it, a wait
// placed right after a message would end before the turn had started.
constexpr auto startGrace = 8s;
// Pause between two polls of a thread's activity, so the end of a turn is noticed up to about half
// a second late.
constexpr auto waitStep = 500ms;

JSONValue property(std::string_view type, std::string_view description) {
    return JSONValue::object({{"type", type}, {"description", description}});
}

// The text cut to `count` characters with an ellipsis when it is longer.
std::string cut(const std::string& text, std::size_t count) {
    // The name before :: is looked up as a namespace, so the parameter called text doesn't hide
    // it. A prefix has the full byte size only when nothing was cut, which saves counting the
    // characters again.
    std::string_view head = text::prefix(text, count);
    if (head.size() == text.size()) return text;
    return std::string(head) + "\u2026";
}

// Line breaks are kept, so text made only of newlines isn't empty here. Text made only of spaces
// and tabs gives an empty string, which resolve treats as a missing argument.
std::string trimSpacesAndTabs(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// The separator depends on the output so far, not on the index: {"a", "", "b"} keeps its blank
// line, while an empty first line leaves no trace. The callers here begin with a non-empty line.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out.push_back('\n');
        out += line;
    }
    return out;
}

}  // namespace

// Tries whole ids and running names first, in list order, and then a unique id prefix. Host
// sessions missing from the merged list get temporary records beforehand, so a thread that was
// just started can already be addressed. Throws MCPToolError for a blank argument, no match or an
// ambiguous prefix; it never returns an empty record.
ThreadRecord ThreadsModel::resolve(const std::optional<std::string>& argument) {
    std::string q = argument ? trimSpacesAndTabs(*argument) : std::string();
    if (q.empty()) throw MCPToolError("thread is required");

    std::vector<ThreadRecord> extras;
    std::vector<SessionInfo> unknown;
    // Threads already in the list are skipped, since a second candidate with the same id would
    // make a prefix of it look ambiguous.
    for (const SessionInfo& session : scope_->sessions()->all())
        if (session.agent && !thread(session.id.rawValue)) unknown.push_back(session);
    if (!unknown.empty()) {
        // Looked up once for the whole loop, and only when some session is unknown.
        TranscriptIndex::LiveSessions live = TranscriptIndex::live(source_->registry());
        for (const SessionInfo& session : unknown) {
            if (!session.folder) continue;
            ThreadRecord record{
                .id = session.id.rawValue,
                .title = session.title.value_or("New session"),
                .folder = session.folder,
                .lastActivity = now(),
                .agent = *session.agent,
            };
            // A Claude session gets its live entry, with pid and name, from the registry. When it
            // has no entry there, live stays empty and status relies on isInVEXO alone.
            if (*session.agent == "claude") {
                record.transcript = source_->transcript(session.id.rawValue, *session.folder);
                if (auto found = live.find(session.id.rawValue); found != live.end()) record.live = found->second;
            } else {
                // No pid or name is taken from the host session: 0 fills the pid, and without a
                // name this thread can be addressed only by id.
                record.live = ThreadRecord::Live{0, activityFromSession(session.activity), std::nullopt};
            }
            extras.push_back(std::move(record));
        }
    }

    std::vector<ThreadRecord> candidates = threads_.peek();
    candidates.insert(candidates.end(), extras.begin(), extras.end());
    for (const ThreadRecord& candidate : candidates)
        if (candidate.id == q || (candidate.live && candidate.live->name == q)) return candidate;
    // Holds pointers into candidates, which must not grow or be reordered from here on.
    std::vector<const ThreadRecord*> prefixed;
    // Three characters or fewer never count as a prefix: "3f2" is reported as no thread even if an
    // id starts with it.
    if (base::graphemeCount(q) >= 4) {
        // Only the query is lowercased, so "3F2A" finds an id starting with 3f2a; the ids are
        // compared as they stand.
        std::string lower = text::lowercased(q);
        for (const ThreadRecord& candidate : candidates)
            if (candidate.id.starts_with(lower)) prefixed.push_back(&candidate);
    }
    if (prefixed.size() == 1) return *prefixed.front();
    if (prefixed.empty()) throw MCPToolError("no thread " + q + "; call list_threads");
    throw MCPToolError(q + " starts " + std::to_string(prefixed.size()) + " threads' ids; give more of it");
}

// Either source is enough. The host's session is asked first because the record's activity is only
// as fresh as the last merge; the record covers threads the host has no session for.
bool ThreadsModel::isWorking(const std::string& id) {
    std::optional<SessionInfo> session = scope_->sessions()->session(SessionID(id));
    if (session && session->activity == SessionActivity::working()) return true;
    std::optional<ThreadRecord> record = thread(id);
    return record && record->live && record->live->activity == Activity::working;
}

// A live thread in VEXO reads "waiting for you", and the same one elsewhere "waiting for you
// outside VEXO". Without a live entry the answer rests on isInVEXO: "running" or "stopped".
std::string ThreadsModel::status(const ThreadRecord& record) {
    bool here = isInVEXO(record.id);
    if (!record.live) return here ? "running" : "stopped";
    return text::lowercased(title(record.live->activity)) + (here ? "" : " outside VEXO");
}

// Links are resolved first, so the repository is searched for from the real location. If realpath
// fails, for instance on a folder that no longer exists, the path is used as given; with no
// repository found, the folder itself is the root.
std::string ThreadsModel::projectRoot(const std::string& folder) {
    char buffer[PATH_MAX];
    std::string resolved = ::realpath(folder.c_str(), buffer) ? std::string(buffer) : folder;
    if (auto root = vexo::base::repositoryRoot(resolved, {.needsGitFolder = true})) return root->string();
    return resolved;
}

// Units are rounded down: 59 s is "now", 3599 s is "59m ago", 7200 s is "2h ago" and 86400 s is
// "1d ago". A date later than now gives a negative count and so also reads "now".
std::string ThreadsModel::age(Date date, Date now) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(now - date).count();
    if (s < 60) return "now";
    if (s <= 3599) return std::to_string(s / 60) + "m ago";
    if (s > 86399) return std::to_string(s / 86400) + "d ago";
    return std::to_string(s / 3600) + "h ago";
}

rt::Task<void> ThreadsModel::firstScan(std::weak_ptr<ThreadsModel> weak) {
    // Every source the tools read: the Claude transcripts, the other providers' threads and the
    // host's projects, each waited for at most the limit, together.
    const rt::Clock& clock = MainThread::loop().clock();
    const auto until = clock.monotonicNow() + firstScanLimit;
    // One deadline serves all the waits, so a slow first source leaves less for the next. The
    // floor of zero keeps a wait reached after the deadline from getting a negative duration.
    auto left = [&] { return std::max<rt::Clock::Duration>(until - clock.monotonicNow(), rt::Clock::Duration::zero()); };
    std::shared_ptr<ClaudeTranscriptSource> source;
    std::shared_ptr<AgentThreadSource> agents;
    // Copies the sources out and lets the model go, so the awaits below keep only the sources
    // alive. The agent source is null until start has run, hence the null checks.
    if (auto self = weak.lock()) {
        source = self->source_;
        agents = self->agentSource_;
    }
    if (source && !source->isSettled()) {
        auto waiting = source->firstScan(left());
        co_await std::move(waiting);
    }
    if (agents && !agents->isSettled()) {
        auto waiting = agents->firstRead(left());
        co_await std::move(waiting);
    }
    // Locked again because the model may have been destroyed during the awaits above.
    auto self = weak.lock();
    if (!self || self->projectsListed_.isOpen()) co_return;
    auto waiting = self->projectsListed_.wait(left());
    self.reset();
    co_await std::move(waiting);
}

namespace {

using Model = std::weak_ptr<ThreadsModel>;

// Gives the tools a strong reference or a readable error. Called again after each suspension,
// since the model can disappear in between.
std::shared_ptr<ThreadsModel> lock(const Model& weak) {
    auto self = weak.lock();
    if (!self) throw MCPToolError("the threads list is gone");
    return self;
}

// The same clock as the model's now(), so cutoffs and ages compare with the times stored in
// records.
Date wallNow() { return MainThread::loop().clock().wallNow(); }

// The folder comes from the argument, else from the caller's host session, else from the caller's
// own record; with none of these the call fails. It is then widened to a project root, and the
// rows are filtered against that root.
rt::Task<std::string> listThreads(Model weak, std::shared_ptr<MCPCall> call) {
    rt::Task<void> scanned = ThreadsModel::firstScan(weak);
    co_await std::move(scanned);
    auto self = lock(weak);
    std::optional<std::string> folder;
    if (std::optional<std::string> project = call->optionalText("project")) {
        // "~/code/app/" names the same folder as /home/me/code/app; an empty name names none.
        folder = ProjectPatterns::expand(checkedToolPath(*project));
        if (folder->empty()) throw MCPToolError("pass project");
    } else if (std::optional<SessionInfo> session = self->scope()->sessions()->session(call->session()); session && session->folder)
        folder = session->folder;
    else if (std::optional<ThreadRecord> own = self->thread(call->session().rawValue); own && own->folder)
        folder = own->folder;
    if (!folder) throw MCPToolError("pass project");

    std::optional<vexo::Project> project = self->scope()->projects()->project(*folder);
    // A listed project supplies its own path. A folder that belongs to none, or to one marked
    // isBase, is widened to its repository root instead.
    std::string root = !project || project->isBase ? ThreadsModel::projectRoot(*folder) : project->path;
    // Negative values become 0. The upper bound keeps the multiplication below in range: 100000
    // days is 8,640,000,000 seconds, which fits 64 bits even when counted in nanoseconds.
    std::int64_t days = std::clamp<std::int64_t>(call->integer("days").value_or(7), 0, 100000);
    bool runningOnly = call->boolean("running").value_or(false);
    Date now = wallNow();
    Date cutoff = now - std::chrono::seconds(days * 86400);

    std::vector<std::string> entries;
    std::string lowerRoot = text::lowercased(root);
    // merge has already sorted the list newest first, so the rows need no sorting here.
    for (const ThreadRecord& record : self->threads().peek()) {
        if (!ProjectPatterns::holds(root, record.folder) || record.lastActivity < cutoff) continue;
        if (runningOnly && !record.live) continue;
        // With root /home/me/app, the root itself shows as ".", /home/me/app/src as "src", a
        // folder that isn't below the root in full, and a missing folder as "?". Case is ignored
        // in the comparison, but the output keeps the folder's own spelling.
        std::string relative = "?";
        if (record.folder) {
            std::string lowerFolder = text::lowercased(*record.folder);
            if (lowerFolder == lowerRoot) relative = ".";
            else if (lowerFolder.starts_with(lowerRoot + "/")) relative = record.folder->substr(root.size() + 1);
            else relative = *record.folder;
        }
        // Eight characters are above resolve's minimum of four, so the id shown can be passed back
        // as a thread argument.
        std::string entry = std::string(text::prefix(record.id, 8)) + "\t" +
                            (record.live && record.live->name ? *record.live->name : "-") + "\t" +
                            self->status(record) + "\t" + ThreadsModel::age(record.lastActivity, now) + "\t" +
                            relative + "\t" + record.title;
        if (record.agent != "claude") entry += "\t[" + record.agent + "]";
        if (record.id == call->session().rawValue) entry += "\t(you)";
        if (!record.preview.empty()) entry += "\n\tlast asked: " + record.preview;
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) co_return "No threads in " + root + " match.";
    co_return "Threads in " + root + " (id, name, status, last change, folder, title):\n" + join(entries);
}

// Keeps only the id across the optional wait and fetches the record afterwards, so the title and
// status are those at the end of the wait. A Claude thread is read from its transcript; another
// agent's is reduced to the last reply the host can give.
rt::Task<std::string> readThread(Model weak, std::shared_ptr<MCPCall> call) {
    rt::Task<void> scanned = ThreadsModel::firstScan(weak);
    co_await std::move(scanned);
    std::string id = lock(weak)->resolve(call->optionalText("thread")).id;
    rt::MainLoop& loop = MainThread::loop();

    std::optional<std::int64_t> wait = call->integer("wait");
    bool ranOut = false;
    std::int64_t limit = 0;
    // A missing, zero or negative wait skips the polling altogether.
    if (wait && *wait >= 1) {
        limit = std::min(*wait, maxWait);
        auto started = loop.clock().monotonicNow();
        bool wasWorking = false;
        // Ends at the limit, when a working thread stops, or when none starts within the grace
        // period. With wait 60, a turn lasting from second 1 to 20 returns at about 20, and a
        // thread that never starts returns shortly after 8.
        while (true) {
            auto elapsed = loop.clock().monotonicNow() - started;
            if (elapsed >= std::chrono::seconds(limit)) {
                ranOut = true;
                break;
            }
            // Locked for this one call only, so the model isn't held through the sleep. If it has
            // gone, the throw ends the wait.
            bool working = lock(weak)->isWorking(id);
            if (!working && (wasWorking || elapsed > startGrace)) break;
            wasWorking = working;
            co_await rt::sleep(loop, waitStep);
        }
    }

    auto self = lock(weak);
    std::optional<ThreadRecord> record = self->thread(id);
    // thread() knows only merged records, while resolve also finds a session that hasn't reached
    // the list. Its error is swallowed so that the one below, which names the id, is thrown
    // instead.
    if (!record) {
        try {
            record = self->resolve(id);
        } catch (const MCPToolError&) {
        }
    }
    if (!record) throw MCPToolError("no thread " + id);
    std::string head = record->title + " (" + id + "), ";
    std::string where = ", in " + record->folder.value_or("?");
    std::vector<std::string> lines;
    if (record->agent == "claude" && record->transcript) {
        // Clamped while still signed, so a negative number becomes 1 instead of wrapping to a huge
        // size; 500 becomes 200.
        auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(call->integer("messages").value_or(20), 1, 200));
        bool tools = call->boolean("tools").value_or(true);
        std::string path = record->transcript->path();
        lines = {head + self->status(*record) + where, "transcript: " + path, ""};
        self.reset();
        // Captures copies, because the reading runs in the background and must not touch the model
        // or the record.
        auto readTail = [path, count, tools] { return Recent::messages(path, count, tools); };
        std::vector<Recent::Message> messages = co_await rt::background(std::move(readTail));
        for (const Recent::Message& message : messages) {
            switch (message.role) {
            // Messages are cut at 4000 characters each, which bounds the result together with the
            // message count; tool lines are passed on as Recent gives them.
            case Recent::Role::user: lines.push_back("USER: " + cut(message.text, 4000)); break;
            case Recent::Role::assistant: lines.push_back("AGENT: " + cut(message.text, 4000)); break;
            case Recent::Role::tool: lines.push_back("  \u00b7 " + message.text); break;
            }
        }
        if (messages.empty()) lines.push_back("(no messages yet)");
    } else {
        // A Claude record without a transcript also takes this branch.
        lines = {head + self->agentTitle(record->agent) + ", " + self->status(*record) + where};
        if (record->transcript) lines.push_back("transcript: " + record->transcript->path());
        lines.push_back("");
        std::shared_ptr<SessionsAccess> sessions = self->scope()->sessions();
        self.reset();
        rt::Task<std::optional<std::string>> asking =
            sessions->lastReply(record->agent, SessionID(id), record->folder.value_or(""));
        std::optional<std::string> reply = co_await std::move(asking);
        lines.push_back(reply ? "AGENT: " + cut(*reply, 8000) : "(no reply yet)");
    }
    std::string result = join(lines);
    // Reports the capped limit: a wait of 1000 that runs out says 300 s.
    if (ranOut) result = "(still working after " + std::to_string(limit) + " s)\n" + result;
    co_return result;
}

// Runs a host call, turning its failure into "not sent: " and the error's text. Calls whose
// arguments are temporaries are made before the co_await, never inside it: GCC 12 destroys such
// temporaries twice.
rt::Task<void> delivered(rt::Task<void> call) {
    std::optional<std::string> failure;
    try {
        co_await std::move(call);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) throw MCPToolError("not sent: " + *failure);
}


// Starts the session; the task stands for its start, whatever id it gets.
rt::Task<void> resumed(std::shared_ptr<SessionsAccess> sessions, AgentStart start) {
    // Adapts the host's Task<SessionID> to the Task<void> that delivered accepts.
    rt::Task<SessionID> starting = sessions->start(std::move(start));
    co_await std::move(starting);
}

// Chooses the route by where the thread runs: a session in VEXO gets the text sent to it, a
// stopped thread is resumed with the text as its prompt, and one live elsewhere is refused with
// its pid.
rt::Task<std::string> sendToThread(Model weak, std::shared_ptr<MCPCall> call) {
    rt::Task<void> scanned = ThreadsModel::firstScan(weak);
    co_await std::move(scanned);
    auto self = lock(weak);
    ThreadRecord record = self->resolve(call->optionalText("thread"));
    std::optional<std::string> text = call->optionalText("text");
    if (!text || text::isBlank(*text)) throw MCPToolError("text is required");
    // Without this the text would be sent into the session that is making the call.
    if (record.id == call->session().rawValue) throw MCPToolError("that's this session");
    std::shared_ptr<SessionsAccess> sessions = self->scope()->sessions();
    // Must come before the test of live: a session can be running here while its record has no
    // live entry yet, and would then be resumed a second time.
    if (self->running().peek().contains(record.id)) {
        self.reset();
        rt::Task<void> sending = delivered(sessions->send(SessionID(record.id), *text));
        co_await std::move(sending);
        co_return "Sent to " + record.title + ".";
    }
    if (!record.live) {
        // AgentStart needs a folder to start in, and the record is the only source for it here.
        if (!record.folder) throw MCPToolError("not sent: its transcript doesn't say which folder it ran in");
        self.reset();
        rt::Task<void> starting = delivered(resumed(sessions, AgentStart{.agent = record.agent,
                                                                     .thread = SessionID(record.id),
                                                                     .folder = *record.folder,
                                                                     .prompt = *text}));
        co_await std::move(starting);
        co_return "Resumed " + record.title + " with it.";
    }
    // Only a record with a live entry gets this far, so reading its pid is valid.
    std::string refusal =
        "not sent: " + record.title + " is running outside VEXO (pid " + std::to_string(record.live->pid) + ")";
    // The hint needs a name to address, so an unnamed thread gets the pid alone.
    if (record.live->name) refusal += "; message it with SendMessage to \"" + *record.live->name + "\"";
    throw MCPToolError(refusal);
}

// Opens a stopped thread or one already in VEXO. The throw below is reached only when live is set,
// which the pid in its text depends on.
rt::Task<std::string> showThread(Model weak, std::shared_ptr<MCPCall> call) {
    rt::Task<void> scanned = ThreadsModel::firstScan(weak);
    co_await std::move(scanned);
    auto self = lock(weak);
    ThreadRecord record = self->resolve(call->optionalText("thread"));
    if (!record.live || self->isInVEXO(record.id)) {
        self->open(record.id);
        co_return "Showing " + record.title + ".";
    }
    throw MCPToolError(record.title + " is running outside VEXO (pid " + std::to_string(record.live->pid) +
                       "); showing it would start a second one");
}

}  // namespace

// The handlers capture a weak pointer, so registering them doesn't make the scope an owner of the
// model. The model must already be held by a shared_ptr: called from the constructor,
// weak_from_this would be empty and every tool would fail.
void ThreadsModel::registerTools(PluginScope& scope) {
    Model weak = weak_from_this();
    scope.mcpTool(
        "list_threads", std::string(listDescription),
        JSONValue::object({{"type", "object"},
                           {"properties",
                            JSONValue::object({
                                {"project", property("string", "A project's folder, or any folder in it. Defaults to "
                                                               "this session's project.")},
                                {"running", property("boolean", "Only threads with a running session. Default false.")},
                                {"days", property("integer", "Only threads changed in this many days. Default 7.")},
                            })}}),
        [weak](std::shared_ptr<MCPCall> call) { return listThreads(weak, std::move(call)); });
    // The defaults and limit written here repeat the value_or calls and maxWait used by
    // readThread; changing one side alone would misinform the calling agent.
    scope.mcpTool(
        "read_thread", std::string(readDescription),
        JSONValue::object(
            {{"type", "object"},
             {"properties",
              JSONValue::object({
                  {"thread", property("string", "Its id, the start of its id (8 characters, as list_threads shows), "
                                                "or its running name.")},
                  {"messages", property("integer", "How many of the latest messages. Default 20.")},
                  {"tools", property("boolean", "Include tool calls. Default true.")},
                  {"wait", property("integer", "Seconds to wait first for its turn to end, at most 300, so you don't "
                                               "poll a thread you just started or messaged. Default 0.")},
              })},
             {"required", JSONValue::array({"thread"})}}),
        [weak](std::shared_ptr<MCPCall> call) { return readThread(weak, std::move(call)); });
    // The text property is built by hand because property() has no place for maxLength.
    scope.mcpTool("send_to_thread", std::string(sendDescription),
                  JSONValue::object({{"type", "object"},
                                     {"properties", JSONValue::object({
                                                        {"thread", property("string", threadArgument)},
                                                        {"text", JSONValue::object({{"type", "string"}, {"maxLength", messageLength}})},
                                                    })},
                                     {"required", JSONValue::array({"thread", "text"})}}),
                  [weak](std::shared_ptr<MCPCall> call) { return sendToThread(weak, std::move(call)); });
    scope.mcpTool("show_thread", std::string(showDescription),
                  JSONValue::object({{"type", "object"},
                                     {"properties", JSONValue::object({{"thread", property("string", threadArgument)}})},
                                     {"required", JSONValue::array({"thread"})}}),
                  [weak](std::shared_ptr<MCPCall> call) { return showThread(weak, std::move(call)); });
}

}  // namespace vexo::strands
