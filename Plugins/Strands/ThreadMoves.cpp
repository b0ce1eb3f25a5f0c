// Moving a Claude Code thread to another project folder: the move_thread tool and the host's
// mover, the checks, moves queued until a turn ends, carrying a move out, and showing moved
// threads under their new folders until the index catches up.

#include "ThreadsModel.h"

#include "TextShaping.h"

#include "Kit/MainThread.h"
#include "Kit/ProjectPatterns.h"
#include "Kit/StoredWrites.h"
#include "Kit/ThreadMove.h"

#include "Base/UserFolders.h"

#include "Runtime/Sleep.h"

#include <climits>
#include <cstdlib>

namespace vexo::strands {

namespace {

using namespace std::chrono_literals;

// The text makes promises that move(), perform() and runPendingMoves() carry out: which threads
// are refused, which are queued, and the note on arrival. A change to those rules needs a change
// here.
constexpr std::string_view moveDescription =
    "Move a Claude Code thread to another project, by its folder: its transcript is filed under that folder and its "
    "session resumes there as the same thread (same id, same conversation), with a short note saying it moved. Use "
    "it on yourself when your work belongs in another project: you finish this turn, then VEXO restarts you in the "
    "new folder and your working directory changes. A thread mid-turn moves when its turn ends; one waiting on a "
    "question or permission prompt, or running outside VEXO, can't move. Codex and Copilot CLI threads can't move "
    "yet.";

// waitUntilEnded() gives up after endWait and sleeps endPoll between checks, so it looks at most
// about 67 times (20 s / 0.3 s). queuedDelay is the pause before a queued move checks its thread
// again.
constexpr auto endWait = 20s;
constexpr auto endPoll = 300ms;
constexpr auto queuedDelay = 2s;

// One hook for the whole process, empty until set. relocateAndRecord() calls it after the
// transcript has moved and before the move is recorded.
std::function<void(const std::string&)>& moveHookForTesting() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Takes a relocation back: the transcript returns to `from`, and its companion folder too when it
// moved. Nothing when it did, else why not.
std::optional<std::string> moveBack(const URL& from, const URL& moved) {
    std::error_code error;
    std::filesystem::rename(moved.filePath(), from.filePath(), error);
    if (error) return error.message();
    // The companion folder has the transcript's path without its extension, so a transcript
    // /p/x.ext goes with /p/x.
    const std::filesystem::path oldCompanion = std::filesystem::path(from.filePath()).replace_extension();
    const std::filesystem::path newCompanion = std::filesystem::path(moved.filePath()).replace_extension();
    // The companion counts as moved only if a symlink at its old path points exactly to the new
    // one. The link is removed first, because the rename needs that name free; a real folder at
    // the old path is left alone.
    if (std::filesystem::is_symlink(oldCompanion, error) && std::filesystem::read_symlink(oldCompanion, error) == newCompanion &&
        std::filesystem::remove(oldCompanion, error))
        std::filesystem::rename(newCompanion, oldCompanion, error);
    return std::nullopt;
}

bool isBlocked(const std::optional<SessionInfo>& session) {
    return session && session->activity.state() == SessionActivity::State::blocked;
}

// An absent, idle or ended session.
bool isQuiet(const std::optional<SessionInfo>& session) {
    return !session || session->activity.state() == SessionActivity::State::idle ||
           session->activity.state() == SessionActivity::State::ended;
}

// The tab's state as a JSON object, or nothing.
std::optional<base::Json> stateObject(const std::optional<Data>& state) {
    if (!state) return std::nullopt;
    // Bytes that don't decode and JSON that isn't an object both count as no state, so a damaged
    // tab can't stop a move.
    try {
        base::Json json = readJSONBytes(*state);
        if (json.asObject()) return json;
    } catch (const DecodingError&) {
    }
    return std::nullopt;
}

// A missing object, a missing key and a value that isn't a string all give nothing, which leaves
// the matching setting of the restarted session unset.
std::optional<std::string> stringMember(const std::optional<base::Json>& object, std::string_view key) {
    if (!object) return std::nullopt;
    const base::Json* member = object->find(key);
    if (!member || !member->asString()) return std::nullopt;
    return *member->asString();
}

rt::Task<std::string> moveTool(std::weak_ptr<ThreadsModel> weak, std::shared_ptr<MCPCall> call) {
    // The model is locked only after the scan has been awaited, so this coroutine doesn't keep it
    // alive meanwhile and has to handle its being gone.
    rt::Task<void> scanned = ThreadsModel::firstScan(weak);
    co_await std::move(scanned);
    auto self = weak.lock();
    if (!self) throw MCPToolError("the threads list is gone");
    std::optional<std::string> project = call->optionalText("project");
    if (!project || project->empty()) throw MCPToolError("project is required");
    checkedToolPath(*project);
    // Without a thread argument the calling session moves itself, which move() queues rather than
    // carrying out at once.
    std::string thread = call->optionalText("thread").value_or(call->session().rawValue);
    std::optional<std::string> failure;
    std::string result;
    try {
        rt::Task<std::string> moving = self->move(thread, *project, call->session(), ThreadsModel::MoveTarget::knownProject);
        result = co_await std::move(moving);
    } catch (const ThreadMoveError& error) {
        failure = error.description();
    }
    if (failure) throw MCPToolError(*failure);
    co_return result;
}

// Takes the same path as moveTool() with two differences: there is no calling session, so no
// thread counts as moving itself, and the folder need not lie in a known project.
rt::Task<std::string> mover(std::weak_ptr<ThreadsModel> weak, std::string thread, std::string folder) {
    rt::Task<void> scanned = ThreadsModel::firstScan(weak);
    co_await std::move(scanned);
    auto self = weak.lock();
    if (!self) throw ThreadMoveError("the threads list is gone");
    rt::Task<std::string> moving =
        self->move(std::move(thread), std::move(folder), std::nullopt, ThreadsModel::MoveTarget::anyFolder);
    co_return co_await std::move(moving);
}

}  // namespace

void ThreadsModel::registerMoves(PluginScope& scope) {
    // Both handlers hold the model weakly, so being registered doesn't keep it alive.
    std::weak_ptr<ThreadsModel> weak = weak_from_this();
    scope.mcpTool(
        "move_thread", std::string(moveDescription),
        JSONValue::object(
            {{"type", "object"},
             {"properties",
              JSONValue::object({
                  {"thread", JSONValue::object({{"type", "string"},
                                                {"description", "Its id, the start of its id, or its running name. "
                                                                "Defaults to this thread."}})},
                  {"project", JSONValue::object({{"type", "string"},
                                                 {"description", "The folder to work in from now on: a project's "
                                                                 "folder (~/code/vexo), or a folder in one."}})},
              })},
             {"required", JSONValue::array({"project"})}}),
        [weak](std::shared_ptr<MCPCall> call) { return moveTool(weak, std::move(call)); });
    scope.handleThreadMoves([weak](std::string thread, std::string folder) {
        return mover(weak, std::move(thread), std::move(folder));
    });
}

// Gives a path one spelling, so that two paths can be compared. realpath resolves symlinks but
// needs the path to exist; otherwise the path is only tidied as text, so a missing /x/a/../b/
// becomes /x/b. The size test keeps the root "/" from becoming empty.
std::string ThreadsModel::normalize(const std::string& path) {
    std::string expanded = base::expandingTilde(path);
    char buffer[PATH_MAX];
    if (::realpath(expanded.c_str(), buffer)) return buffer;
    std::string standard = std::filesystem::absolute(expanded).lexically_normal().string();
    if (standard.size() >= 2 && standard.ends_with('/')) standard.pop_back();
    return standard;
}

// Runs every check before changing anything, then either queues the move or carries it out.
// Refusals are thrown as ThreadMoveError, while a queued move is a success whose text says it is
// still to come. The arguments are taken by value because the coroutine outlives the call that
// started it.
rt::Task<std::string> ThreadsModel::move(std::string thread, std::string folder, std::optional<SessionID> caller,
                                         MoveTarget allowed) {
    ThreadRecord record;
    try {
        record = resolve(thread);
    } catch (const MCPToolError& error) {
        // resolve() reports in the tool's error type; translating it lets both callers deal with
        // ThreadMoveError alone.
        throw ThreadMoveError(error.description());
    }
    if (record.agent != "claude")
        throw ThreadMoveError("Only Claude Code threads can move for now; " + agentTitle(record.agent) +
                              " keeps its threads its own way.");
    std::string target = normalize(folder);
    std::error_code error;
    if (!std::filesystem::is_directory(target, error)) throw ThreadMoveError(target + " isn't a folder.");
    // The tool is held to folders in a known project, and a base project doesn't count as one. The
    // host's mover skips this check.
    if (allowed == MoveTarget::knownProject) {
        std::optional<vexo::Project> project = scope_->projects()->project(target);
        if (!project || project->isBase)
            throw ThreadMoveError(target + " isn't in a project VEXO knows. Pass a project's folder, or a folder in one.");
    }
    const std::string& title = record.title;
    // Case is ignored, so /Code/App and /code/app count as the same folder and the move is
    // refused.
    if (record.folder && text::lowercased(normalize(*record.folder)) == text::lowercased(target))
        throw ThreadMoveError(title + " already works in " + target + ".");
    if (!record.transcript || !std::filesystem::exists(record.transcript->path(), error))
        throw ThreadMoveError(title + " has no transcript yet. Send it a first message, then move it.");
    // A process that VEXO doesn't run can't be stopped through its sessions, so perform() couldn't
    // end it before moving the transcript.
    if (record.live && !isInVEXO(record.id))
        throw ThreadMoveError(title + " is running outside VEXO (pid " + std::to_string(record.live->pid) +
                              "). Quit it there first, then move it.");
    std::optional<SessionInfo> session = scope_->sessions()->session(SessionID(record.id));
    // Comes before the queueing below, so a blocked thread is refused instead of waiting in the
    // queue for an answer.
    if (isBlocked(session))
        throw ThreadMoveError(title + " is waiting on a question or permission prompt. Answer it first, then move it.");
    std::string name = lastPathComponent(target);

    bool self = caller && *caller == SessionID(record.id);
    // A thread moving itself is always queued: perform() would stop the very session that is
    // making this call and waiting for its reply.
    if (self || (session && session->activity == SessionActivity::working()) || isWorking(record.id)) {
        // Each thread has one queued target, and a later request replaces an earlier one.
        pendingMoves_[record.id] = target;
        scope_->log("thread.move.pending", record.id + " \u2192 " + target);
        if (self)
            co_return "Moving this thread to " + name + " when this turn ends. VEXO then restarts your session in " +
                target + " as the same thread (same id and conversation), and your working directory becomes " +
                target + ". Finish this turn now without starting more work; a note will arrive in the new folder.";
        co_return title + " is mid-turn; it moves to " + name + " (" + target +
            ") when the turn ends, and resumes there with a note.";
    }
    // Awaited to the end, so the success text below is returned only once the session has started
    // in the new folder.
    rt::Task<void> performing = perform(record, target);
    co_await std::move(performing);
    co_return "Moved " + title + " to " + name + ". Its session resumed in " + target +
        " as the same thread (id " + record.id + "), with a note saying so; its working directory is now " + target +
        ".";
}

// Carries out a checked move in a fixed order: remember the tab's settings, end the session, note
// the intent, move and record the transcript, restart the session, then update the tabs and
// announce. An error before relocation leaves the transcript where it was; one from the restart
// leaves the move in place.
rt::Task<void> ThreadsModel::perform(ThreadRecord record, std::string target) {
    scope_->log("thread.move", record.id + " " + record.folder.value_or("?") + " \u2192 " + target);
    // Read before the session is stopped, from the first tab that shows this thread. A thread with
    // no open tab restarts without a model, permission mode or effort from here.
    std::optional<base::Json> settings;
    for (const OpenTab& tab : scope_->workspace()->openTabs(std::string(sessionType))) {
        std::optional<SessionTabState> state = SessionTabState::decode(tab.state);
        if (state && state->thread == record.id) {
            settings = stateObject(tab.state);
            break;
        }
    }
    std::optional<SessionInfo> session = scope_->sessions()->session(SessionID(record.id));
    // The session must be over before its transcript is moved away. With no session, or one
    // already ended, there is nothing to wait for.
    if (session && session->activity.state() != SessionActivity::State::ended) {
        scope_->sessions()->stop(SessionID(record.id));
        rt::Task<void> ending = waitUntilEnded(record.id);
        co_await std::move(ending);
    }
    if (!record.transcript) throw ThreadMoveError(record.title + " has no transcript.");
    // The intent is on disk before the transcript moves and given up once the move is recorded: a
    // move cut in two by a crash is finished or forgotten at the next start (repairMoves).
    std::optional<std::string> unnoted = setMoveIntent(
        record.id, std::map<std::string, std::string>{{"transcript", record.transcript->filePath()}, {"folder", target}});
    // The transcript is touched only when both steps report no failure: setting the intent and
    // waiting for stored values to be written.
    if (!unnoted) {
        rt::Task<std::optional<std::string>> writing = storedValuesWritten(*scope_);
        unnoted = co_await std::move(writing);
    }
    if (unnoted) {
        setMoveIntent(record.id, std::nullopt);
        throw ThreadMoveError(record.title + " wasn't moved: VEXO couldn't note the move (" + *unnoted + ").");
    }
    // Throws unless the move was recorded, so everything below can rely on the thread being filed
    // under its new folder.
    relocateAndRecord(record, target);
    source_->refresh();
    merge();

    // Starts under the old id, which is what makes it the same thread, and passes the note about
    // the move as its first prompt.
    AgentStart start{
        .agent = "claude",
        .thread = SessionID(record.id),
        .folder = target,
        .prompt = ClaudeThreadFiles::note(record.folder, target),
        .model = stringMember(settings, "model"),
        .title = record.title,
        .permissionMode = stringMember(settings, "permissionMode"),
        .effort = stringMember(settings, "effort"),
    };
    std::optional<std::string> failure;
    try {
        rt::Task<SessionID> starting = scope_->sessions()->start(std::move(start));
        co_await std::move(starting);
    } catch (const rt::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The move is already recorded at this point and is not taken back, hence the wording "Moved,
    // but".
    if (failure) throw ThreadMoveError("Moved, but its session didn't resume in " + target + ": " + *failure);

    // The tabs are fetched again because they may have changed during the waits above. This time
    // every tab of the thread is updated, not just the first, and only the folder member changes,
    // so the rest of the tab's state survives.
    for (const OpenTab& tab : scope_->workspace()->openTabs(std::string(sessionType))) {
        std::optional<SessionTabState> state = SessionTabState::decode(tab.state);
        if (!state || state->thread != record.id) continue;
        std::optional<base::Json> object = stateObject(tab.state);
        if (!object) continue;
        base::JsonObject& members = *object->asObject();
        auto folder = std::find_if(members.begin(), members.end(), [](const base::JsonMember& m) { return m.key == "folder"; });
        if (folder != members.end()) folder->value = base::Json(target);
        else members.push_back({"folder", base::Json(target)});
        std::optional<Data> bytes;
        try {
            bytes = writeJSONBytes(*object);
        } catch (const EncodingError&) {
        }
        scope_->workspace()->replaceTab(tab.info.id, std::string(sessionType), bytes);
    }
    scope_->announceThreadMoved(record.id, target);
}

// Waits until the host reports the session as absent or ended and the id is also gone from the
// registry's live threads; either one alone isn't enough. On timeout it throws, and since
// perform() calls it before noting the intent, no files have been moved.
rt::Task<void> ThreadsModel::waitUntilEnded(std::string id) {
    rt::MainLoop& loop = MainThread::loop();
    auto started = loop.clock().monotonicNow();
    while (true) {
        if (loop.clock().monotonicNow() - started >= endWait)
            throw ThreadMoveError("Its session didn't end, so it wasn't moved.");
        std::optional<SessionInfo> session = scope_->sessions()->session(SessionID(id));
        bool hostEnded = !session || session->activity.state() == SessionActivity::State::ended;
        if (hostEnded && !TranscriptIndex::live(source_->registry()).contains(id)) co_return;
        co_await rt::sleep(loop, endPoll);
    }
}

// Starts a task for each queued move whose thread is quiet; the others stay queued for a later
// call. It walks a copy, so changes to pendingMoves_ can't disturb the loop.
void ThreadsModel::runPendingMoves() {
    std::map<std::string, std::string> queued = pendingMoves_;
    for (const auto& [id, target] : queued) {
        if (movesRunning_.contains(id)) continue;
        if (!isQuiet(scope_->sessions()->session(SessionID(id))) || isWorking(id)) continue;
        // Marks the id for as long as its task lives, so another call during the delay doesn't
        // start a second task for the same thread.
        movesRunning_.insert(id);
        // The id and target are copied into the task because the map they come from is gone once
        // this function returns.
        scope_->task([weak = weak_from_this(), id = id, target = target]() -> rt::Task<void> {
            auto self = weak.lock();
            if (!self) co_return;
            co_await rt::sleep(MainThread::loop(), queuedDelay);
            auto pending = self->pendingMoves_.find(id);
            // Everything is checked again after the pause, since a new turn may have begun or the
            // target may have changed. If /a was queued and /b was asked for meanwhile, this task
            // stops and leaves /b queued for a later call.
            if (!isQuiet(self->scope_->sessions()->session(SessionID(id))) || self->isWorking(id) ||
                pending == self->pendingMoves_.end() || pending->second != target) {
                self->movesRunning_.erase(id);
                co_return;
            }
            // Leaves the queue before the move runs, so a move that fails is logged and not tried
            // again.
            self->pendingMoves_.erase(pending);
            std::optional<ThreadRecord> record = self->thread(id);
            if (!record) {
                self->movesRunning_.erase(id);
                co_return;
            }
            std::optional<std::string> failure;
            try {
                rt::Task<void> performing = self->perform(*record, target);
                co_await std::move(performing);
            } catch (const rt::CancelledError&) {
                // Every way out of the task from here on has to clear the mark, or later calls
                // would skip this thread for good.
                self->movesRunning_.erase(id);
                throw;
            } catch (const std::exception& error) {
                failure = error.what();
            }
            if (failure) self->scope_->log("thread.move.failed", id + ": " + *failure);
            self->movesRunning_.erase(id);
        });
    }
}

void ThreadsModel::setMoveHookForTesting(std::function<void(const std::string& id)> hook) {
    moveHookForTesting() = std::move(hook);
}

// Moves the transcript and then records the new folder, undoing the first step if the second
// fails. The intent noted by perform() is withdrawn on every way out but one: when the transcript
// can't be brought back.
void ThreadsModel::relocateAndRecord(const ThreadRecord& record, const std::string& target) {
    const URL from = *record.transcript;
    URL moved;
    try {
        moved = ClaudeThreadFiles::relocate(from, record.id, target, URL::fileURL(home_.string()));
    } catch (...) {
        // The relocation failed, so there is no move for the next start to finish.
        setMoveIntent(record.id, std::nullopt);
        throw;
    }
    if (moveHookForTesting()) moveHookForTesting()(record.id);

    // setMoves() replaces moves_ before it saves, so after a failed save only this copy still has
    // the old list.
    const std::map<std::string, std::string> before = moves_;
    std::map<std::string, std::string> moves = moves_;
    moves[record.id] = target;
    if (std::optional<std::string> failure = setMoves(std::move(moves))) {
        // A move that cannot be recorded is taken back, so the thread stays where it is listed.
        if (std::optional<std::string> stuck = moveBack(from, moved))
            throw ThreadMoveError(record.title + " moved, but VEXO couldn't record the move (" + *failure +
                                  ") nor move its transcript back (" + *stuck + "). It records the move when it starts next.");
        setMoves(before);
        setMoveIntent(record.id, std::nullopt);
        throw ThreadMoveError(record.title + " wasn't moved: VEXO couldn't record the move (" + *failure +
                              "), so its transcript went back to " + from.filePath() + ".");
    }
    setMoveIntent(record.id, std::nullopt);
}

// Sets a thread's intent, or withdraws it when given none, and returns the reason if storage
// fails. Withdrawing an intent that isn't there succeeds without touching storage, and the last
// one to go removes the stored key altogether.
std::optional<std::string> ThreadsModel::setMoveIntent(const std::string& id,
                                                       std::optional<std::map<std::string, std::string>> intent) {
    if (intent) moveIntents_[id] = std::move(*intent);
    else if (moveIntents_.erase(id) == 0) return std::nullopt;
    if (moveIntents_.empty()) return scope_->storage()->remove("moveIntents");
    return scope_->storage()->set(moveIntents_, "moveIntents");
}

// Settles the intents left over from an earlier run by looking at the files. A transcript that
// exists at the destination and no longer at its source has moved, so the move is recorded; if it
// is in both places or in neither, the move counts as not done.
void ThreadsModel::repairMoves() {
    moveIntents_ = scope_->storage()->value<MoveIntents>("moveIntents").value_or(MoveIntents{});
    if (moveIntents_.empty()) return;
    const URL home = URL::fileURL(home_.string());
    std::map<std::string, std::string> moves = moves_;
    for (const auto& [id, intent] : moveIntents_) {
        auto transcript = intent.find("transcript");
        auto folder = intent.find("folder");
        if (transcript == intent.end() || folder == intent.end()) continue;
        std::optional<URL> destination = ClaudeThreadFiles::transcript(id, folder->second, home);
        std::error_code error;
        const bool moved = destination && std::filesystem::exists(destination->filePath(), error) &&
                           !std::filesystem::exists(transcript->second, error);
        if (moved) {
            // The transcript's arrival doesn't show that its companion folder came along, so the
            // companion is handled here too.
            ClaudeThreadFiles::moveCompanion(URL::fileURL(transcript->second), *destination);
            moves[id] = folder->second;
            scope_->log("thread.move.repaired", id + " \u2192 " + folder->second);
        } else {
            // Forgets only a record of this same move. If the thread was recorded under /a and the
            // unfinished move was to /b, the record for /a stays.
            if (auto recorded = moves.find(id); recorded != moves.end() && recorded->second == folder->second)
                moves.erase(recorded);
            scope_->log("thread.move.undone", id + " \u2192 " + folder->second + ": its transcript didn't move");
        }
    }
    // Kept for the next start while the repaired list cannot be saved.
    if (setMoves(std::move(moves))) return;
    moveIntents_.clear();
    scope_->storage()->remove("moveIntents");
}

// Shows moved threads under their new folder until the index reports one there itself. An entry is
// dropped once the record's own folder lies in the target's project: for a move to /code/app/sub
// in project /code/app, a record in /code/app is enough. Entries for threads not among the records
// are kept.
std::vector<ThreadRecord> ThreadsModel::applyMoves(std::vector<ThreadRecord> records) {
    if (moves_.empty()) return records;
    // Entries are erased from a copy, because the loop is still looking them up in moves_.
    std::map<std::string, std::string> remaining = moves_;
    for (ThreadRecord& record : records) {
        auto move = moves_.find(record.id);
        if (move == moves_.end()) continue;
        const std::string& target = move->second;
        std::optional<vexo::Project> project = scope_->projects()->project(target);
        // Where the target has no project, or only a base one, projectRoot() supplies the folder
        // to compare with.
        std::string root = project && !project->isBase ? project->path : projectRoot(target);
        if (ProjectPatterns::holds(root, record.folder)) remaining.erase(record.id);
        else record.folder = target;
    }
    // Saves only if an entry was dropped, since setMoves() returns early for an equal list.
    setMoves(std::move(remaining));
    return records;
}

// Memory changes before storage does, so after a failure moves_ already holds the new list. A
// caller that wants the old one back has to keep it, as relocateAndRecord() does.
std::optional<std::string> ThreadsModel::setMoves(std::map<std::string, std::string> moves) {
    if (moves == moves_) return std::nullopt;
    moves_ = std::move(moves);
    return scope_->storage()->set(moves_, "moves");
}

}  // namespace vexo::strands
