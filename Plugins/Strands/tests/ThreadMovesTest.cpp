// Tests of thread moves on a temporary tree: the transcript and its side folder move, the session
// resumes in the new folder with its tab pointed there, the move is announced and remembered
// until the index lists the thread under its new project; and every refusal.

#include "ModelFixture.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/UniqueFd.h"
#include "TestSupport/Bytes.h"
#include "TestSupport/GiveUp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>

namespace vexo::strands {
namespace {

using namespace std::chrono_literals;
using testing::ClaudeHome;
using testing::ModelFixture;
namespace line = testing::line;

using vexo::testing::bytes;

using Moves = std::map<std::string, std::string>;

struct MoveFixture : ModelFixture {
    std::string app;
    std::string lib;
    std::filesystem::path transcript;
    UUID tab = UUID::random();

    explicit MoveFixture(Storage storage = Storage::inMemory) : ModelFixture(storage) {
        std::filesystem::create_directories(home.path() / "code" / "app" / ".git");
        std::filesystem::create_directories(home.path() / "code" / "lib");
        app = std::filesystem::canonical(home.path() / "code" / "app").string();
        lib = std::filesystem::canonical(home.path() / "code" / "lib").string();
        transcript = home.transcript(app, "m1", {line::typedPrompt("Move me", app)}, now() - 10s);
        std::filesystem::create_directories(transcript.parent_path() / "m1" / "tool-results");
        ClaudeHome::write(transcript.parent_path() / "m1" / "tool-results" / "r.txt", "result", now());
        home.transcript(lib, "l1", {line::typedPrompt("Lives in lib", lib)}, now() - 20s);
        projects->projects = {{app, false}, {lib, false}, {(home.path() / "code").string(), true}};
        sessions->sessions = {SessionInfo{.id = "m1", .agent = "claude", .folder = app, .activity = SessionActivity::idle()}};
        sessions->agentList = {{"codex", "Codex"}};
        host->fakeWorkspace->tabs = {OpenTab{
            TabInfo{tab, "vexo.session", "Move me"},
            bytes(R"({"thread":"m1","folder":")" + app +
                  R"(","model":"opus","permissionMode":"plan","effort":"high","agent":"claude","extra":[1,2]})")}};
        started();
    }

    // Runs a move tool call to its end, letting the clock pass for the waits inside.
    std::shared_ptr<Running> move(std::map<std::string, JSONValue> arguments, SessionID caller = SessionID("other")) {
        auto running = start("move_thread", std::move(arguments), std::move(caller));
        pump([&] { return running->done; });
        return running;
    }
};

TEST(ThreadMoves, MoveRelocatesRestartsRewritesAndAnnounces) {
    MoveFixture f;
    auto moved = f.move({{"thread", "m1"}, {"project", f.lib + "/"}});
    ASSERT_EQ(moved->error, "");
    EXPECT_EQ(moved->result, "Moved Move me to lib. Its session resumed in " + f.lib +
                                 " as the same thread (id m1), with a note saying so; its working directory is now " +
                                 f.lib + ".");

    std::filesystem::path destination = f.home.projects() / base::transcriptFolderKey(f.lib) / "m1.jsonl";
    EXPECT_TRUE(std::filesystem::exists(destination));
    EXPECT_FALSE(std::filesystem::exists(f.transcript));
    EXPECT_EQ(base::readTextFile(destination.parent_path() / "m1" / "tool-results" / "r.txt"), "result");
    EXPECT_TRUE(std::filesystem::is_symlink(f.transcript.parent_path() / "m1"));

    EXPECT_EQ(f.sessions->stopped, std::vector<SessionID>{"m1"});
    ASSERT_EQ(f.sessions->started.size(), 1u);
    EXPECT_EQ(f.sessions->started[0],
              (AgentStart{.agent = "claude", .thread = SessionID("m1"), .folder = f.lib,
                          .prompt = "[VEXO] This thread was moved to the lib project. Your working directory is now " +
                                    f.lib + ". It was " + f.app + ". Relative paths now resolve against " + f.lib +
                                    "; absolute paths under " + f.app +
                                    " still point at the old folder, so only work there if asked. Reply with one short "
                                    "line confirming where you are now.",
                          .model = "opus", .title = "Move me", .permissionMode = "plan", .effort = "high"}));

    base::Json state = readJSONBytes(*f.host->fakeWorkspace->tabs[0].state);
    EXPECT_EQ(*state.find("folder")->asString(), f.lib);
    EXPECT_EQ(*state.find("model")->asString(), "opus");
    EXPECT_TRUE(state.find("extra")->asArray());
    ASSERT_EQ(f.threads->announcedMoves.size(), 1u);
    EXPECT_EQ(f.threads->announcedMoves[0].thread, "m1");
    EXPECT_EQ(f.threads->announcedMoves[0].folder, f.lib);

    // Remembered until the index lists the thread under its new project.
    EXPECT_EQ(f.model->moves(), (Moves{{"m1", f.lib}}));
    EXPECT_EQ(decodeJSON<Moves>(f.host->storage[{"strands", "moves"}]), f.model->moves());
    f.advanceAndSettle(1s);  // the rescan finds the transcript, still saying it worked in app
    EXPECT_EQ(f.model->thread("m1")->folder, f.lib);
    EXPECT_EQ(f.model->moves().size(), 1u);

    // A new instance keeps showing it there.
    auto scope = f.host->makeScope("strands");
    auto next = ThreadsModel::make(scope, f.home.path());
    next->start();
    f.loop.loop.runUntil([&] { return !next->source()->isScanningForTesting(); }, vexo::testing::kGiveUp);
    f.loop.loop.runUntilIdle();
    EXPECT_EQ(next->thread("m1")->folder, f.lib);
    scope->dispose();

    // The resumed agent writes from its new folder: the move is done.
    ClaudeHome::append(destination, line::assistant("I'm in lib now", f.lib) + "\n", f.now());
    f.model->source()->refresh();
    f.advanceAndSettle(1s);
    EXPECT_EQ(f.model->thread("m1")->folder, f.lib);
    EXPECT_TRUE(f.model->moves().empty());
    EXPECT_TRUE(decodeJSON<Moves>(f.host->storage[{"strands", "moves"}]).empty());
}

TEST(ThreadMoves, RefusalsAndTheirTexts) {
    MoveFixture f;
    std::filesystem::create_directories(f.home.path() / "scratch");
    std::string scratch = std::filesystem::canonical(f.home.path() / "scratch").string();
    ClaudeHome::write(f.home.path() / "file.txt", "x", f.now());
    f.sessions->agentThreads = {AgentThread{.id = "x1", .agent = "codex", .title = "Codex one", .updated = f.now()}};
    f.sessions->setAgents({{"codex", "Codex"}});
    f.loop.loop.runUntilIdle();

    struct Case {
        std::map<std::string, JSONValue> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {{{"thread", "m1"}}, "project is required"},
        {{{"thread", "m1"}, {"project", ""}}, "project is required"},
        {{{"thread", "m1"}, {"project", 3}}, "project must be a text."},
        {{{"thread", "zzzz1"}, {"project", f.lib}}, "no thread zzzz1; call list_threads"},
        {{{"thread", "x1"}, {"project", f.lib}}, "Only Claude Code threads can move for now; Codex keeps its threads its own way."},
        {{{"thread", "m1"}, {"project", f.home.path().string() + "/nope"}}, f.home.path().string() + "/nope isn't a folder."},
        {{{"thread", "m1"}, {"project", (f.home.path() / "file.txt").string()}}, (f.home.path() / "file.txt").string() + " isn't a folder."},
        {{{"thread", "m1"}, {"project", scratch}}, scratch + " isn't in a project VEXO knows. Pass a project's folder, or a folder in one."},
        {{{"thread", "m1"}, {"project", (f.home.path() / "code").string()}},
         std::filesystem::canonical(f.home.path() / "code").string() + " isn't in a project VEXO knows. Pass a project's folder, or a folder in one."},
        {{{"thread", "m1"}, {"project", f.app + "/./"}}, "Move me already works in " + f.app + "."},
        {{{"thread", "m1"}, {"project", f.lib + std::string("\0/x", 3)}},
         "\"" + f.lib + "\\u0000/x\" holds a control character; give the path as it is, with none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(f.failure("move_thread", c.arguments), c.error);
    }

    // The host's mover takes any folder the user picks.
    auto moved = rt::runToCompletionForTesting(f.loop.loop, f.threads->mover("m1", scratch));
    EXPECT_TRUE(moved.starts_with("Moved Move me to scratch."));

    // No transcript yet; running outside; waiting on a prompt.
    f.sessions->setSessions({SessionInfo{.id = "fresh", .agent = "claude", .folder = f.app, .activity = SessionActivity::idle()},
                             SessionInfo{.id = "l1", .agent = "claude", .folder = f.lib, .activity = SessionActivity::blocked("permission")}});
    EXPECT_EQ(f.failure("move_thread", {{"thread", "fresh"}, {"project", f.lib}}),
              "New session has no transcript yet. Send it a first message, then move it.");
    EXPECT_EQ(f.failure("move_thread", {{"thread", "l1"}, {"project", f.app}}),
              "Lives in lib is waiting on a question or permission prompt. Answer it first, then move it.");
    f.home.registration("1.json", R"({"pid":1,"sessionId":"l1"})", std::chrono::system_clock::now());
    f.sessions->setSessions({});
    f.model->source()->refresh();
    ASSERT_TRUE(f.pump([&] { return f.model->thread("l1") && f.model->thread("l1")->live; }));
    EXPECT_EQ(f.failure("move_thread", {{"thread", "l1"}, {"project", f.app}}),
              "Lives in lib is running outside VEXO (pid 1). Quit it there first, then move it.");
}

TEST(ThreadMoves, MidTurnMovesWaitForTheTurnToEnd) {
    MoveFixture f;
    auto working = [&](SessionActivity activity) {
        f.sessions->setSessions({SessionInfo{.id = "m1", .agent = "claude", .folder = f.app, .activity = activity}});
    };
    working(SessionActivity::working());
    EXPECT_EQ(f.call("move_thread", {{"thread", "m1"}, {"project", f.home.path().string() + "/code/lib"}}),
              "Move me is mid-turn; it moves to lib (" + f.lib + ") when the turn ends, and resumes there with a note.");
    // A later request replaces the target; a call without "thread" from the thread itself queues too.
    EXPECT_EQ(f.call("move_thread", {{"project", f.lib}}, SessionID("m1")),
              "Moving this thread to lib when this turn ends. VEXO then restarts your session in " + f.lib +
                  " as the same thread (same id and conversation), and your working directory becomes " + f.lib +
                  ". Finish this turn now without starting more work; a note will arrive in the new folder.");
    EXPECT_EQ(f.model->pendingMoves(), (Moves{{"m1", f.lib}}));
    EXPECT_EQ(f.host->logLines.back().event, "thread.move.pending");
    EXPECT_EQ(f.host->logLines.back().message, "m1 \u2192 " + f.lib);

    working(SessionActivity::idle());
    f.loop.loop.advance(1900ms);
    EXPECT_TRUE(f.sessions->started.empty());
    f.pump([&] { return !f.sessions->started.empty() && f.model->pendingMoves().empty(); });
    EXPECT_EQ(f.sessions->started.size(), 1u);
    EXPECT_EQ(f.threads->announcedMoves.size(), 1u);

    // A queued move whose session does not end is dropped with a log line.
    f.advanceAndSettle(1s);  // the index lists the transcript at its new place
    f.home.registration("m1.json", R"({"pid":1,"sessionId":"m1"})", std::chrono::system_clock::now());
    working(SessionActivity::working());
    f.call("move_thread", {{"thread", "m1"}, {"project", f.app}});
    working(SessionActivity::idle());
    f.loop.loop.advance(2s + 21s);  // the queued delay, then the wait for the session to end
    EXPECT_EQ(f.host->logLines.back().message, "m1: Its session didn't end, so it wasn't moved.");
    EXPECT_TRUE(f.model->pendingMoves().empty());
}

TEST(ThreadMoves, AFailedRestartKeepsTheMoveButAnnouncesNothing) {
    MoveFixture f;
    f.sessions->failure = SessionError::unavailable();
    auto moved = f.move({{"thread", "m1"}, {"project", f.lib}});
    EXPECT_EQ(moved->error, "Moved, but its session didn't resume in " + f.lib +
                                ": Sessions aren't available: VEXO Engine isn't running.");
    EXPECT_EQ(f.model->thread("m1")->folder, f.lib);
    EXPECT_TRUE(f.threads->announcedMoves.empty());
    EXPECT_EQ(*readJSONBytes(*f.host->fakeWorkspace->tabs[0].state).find("folder")->asString(), f.app);
}

bool logged(const MoveFixture& f, const std::string& event) {
    return std::any_of(f.host->logLines.begin(), f.host->logLines.end(),
                       [&](const vexo::testing::FakeHost::LogLine& line) { return line.event == event; });
}

// A move cut short after its transcript moved and before the move was recorded (the hook stands
// for the crash: it keeps what storage held then and ends the move) is finished at the next start;
// one whose transcript never moved is forgotten. Either way the list shows the thread where its
// transcript is.
TEST(ThreadMoves, AMoveCutShortIsFinishedOrForgottenAtTheNextStart) {
    MoveFixture f;
    std::map<std::pair<std::string, std::string>, Data> atTheCrash;
    ThreadsModel::setMoveHookForTesting([&](const std::string&) {
        atTheCrash = f.host->storage;
        throw ThreadMoveError("killed here");
    });
    auto moved = f.move({{"thread", "m1"}, {"project", f.lib}});
    ThreadsModel::setMoveHookForTesting(nullptr);
    ASSERT_EQ(moved->error, "killed here");
    const std::filesystem::path destination = f.home.projects() / base::transcriptFolderKey(f.lib) / "m1.jsonl";
    ASSERT_TRUE(std::filesystem::exists(destination));
    ASSERT_FALSE(atTheCrash.contains({"strands", "moves"}));
    ASSERT_TRUE(atTheCrash.contains({"strands", "moveIntents"}));

    auto startAgain = [&](std::map<std::pair<std::string, std::string>, Data> stored) {
        f.scope->dispose();
        f.host->storage = std::move(stored);
        f.model.reset();
        f.make();
        return &f.started();
    };
    ThreadsModel* next = startAgain(atTheCrash);
    EXPECT_EQ(next->moves(), (Moves{{"m1", f.lib}}));
    EXPECT_EQ(decodeJSON<Moves>(f.host->storage[{"strands", "moves"}]), next->moves());
    EXPECT_FALSE(f.host->storage.contains({"strands", "moveIntents"}));
    EXPECT_EQ(next->thread("m1")->folder, f.lib);
    EXPECT_TRUE(logged(f, "thread.move.repaired"));

    // Cut short before the transcript moved: a listed move that did not happen is forgotten too.
    std::filesystem::rename(destination, f.transcript);
    std::map<std::pair<std::string, std::string>, Data> stored = f.host->storage;
    stored[{"strands", "moveIntents"}] =
        bytes(R"({"m1":{"folder":")" + f.lib + R"(","transcript":")" + f.transcript.string() + R"("}})");
    next = startAgain(stored);
    EXPECT_TRUE(next->moves().empty());
    EXPECT_FALSE(f.host->storage.contains({"strands", "moveIntents"}));
    EXPECT_EQ(next->thread("m1")->folder, f.app);
    EXPECT_TRUE(logged(f, "thread.move.undone"));
}

// The host writes stored values off the main thread, after it answered: the move waits until its
// intent is in the file before the transcript moves, so a crash right after finds it there; an
// intent that cannot be written leaves the thread where it is.
TEST(ThreadMoves, AMovesIntentIsOnDiskBeforeItsTranscriptMoves) {
    MoveFixture f(MoveFixture::Storage::files);
    auto& storing = static_cast<vexo::testing::StoringHost&>(*f.host);
    const std::filesystem::path file = storing.file("strands");
    std::string atTheMove;
    ThreadsModel::setMoveHookForTesting([&](const std::string&) { atTheMove = base::readTextFile(file); });
    {
        // The writer is held at the folder's lock, as by another process writing the folder.
        std::filesystem::create_directories(file.parent_path());
        base::UniqueFd lock(::open((file.parent_path() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(lock);
        ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
        auto moving = f.start("move_thread", {{"thread", "m1"}, {"project", f.lib}}, SessionID("other"));
        ASSERT_TRUE(f.loop.loop.runUntil([&] { return storing.storedValue("strands", "moveIntents").has_value(); },
                                         vexo::testing::kGiveUp));
        f.advanceAndSettle(1s);
        EXPECT_FALSE(moving->done);
        EXPECT_TRUE(std::filesystem::exists(f.transcript));
        lock.reset();
        ASSERT_TRUE(f.pump([&] { return moving->done; }));
        ASSERT_EQ(moving->error, "");
    }
    ThreadsModel::setMoveHookForTesting(nullptr);
    ASSERT_FALSE(atTheMove.empty());
    // Stored bytes that read as JSON are kept in the file as {"json": value}.
    const base::Json stored = base::parseJson(atTheMove);
    const base::Json* intents = stored.find("moveIntents") ? stored.find("moveIntents")->find("json") : nullptr;
    const base::Json* m1 = intents ? intents->find("m1") : nullptr;
    ASSERT_TRUE(m1) << atTheMove;
    EXPECT_EQ(*m1->find("folder")->asString(), f.lib);
    EXPECT_EQ(*m1->find("transcript")->asString(), f.transcript.string());
    EXPECT_FALSE(std::filesystem::exists(f.transcript));
    EXPECT_EQ(f.model->moves(), (Moves{{"m1", f.lib}}));

    // A folder the intent cannot be written to: nothing moves.
    MoveFixture g(MoveFixture::Storage::files);
    auto& unwritable = static_cast<vexo::testing::StoringHost&>(*g.host);
    const std::filesystem::path storage = unwritable.file("strands").parent_path();
    unwritable.flush();
    std::filesystem::remove_all(storage);
    base::writeFileAtomically(storage, std::string_view("not a folder"));
    auto refused = g.move({{"thread", "m1"}, {"project", g.lib}});
    EXPECT_TRUE(refused->error.starts_with("Move me wasn't moved: VEXO couldn't note the move (")) << refused->error;
    EXPECT_TRUE(std::filesystem::exists(g.transcript));
    EXPECT_TRUE(g.model->moves().empty());
    EXPECT_TRUE(g.sessions->started.empty());
}

// A disk that is full before the move leaves everything as it was; one that fills up after the
// transcript moved takes the move back, so nothing is listed where its transcript is not.
TEST(ThreadMoves, AMoveThatCannotBeRecordedIsRefusedOrTakenBack) {
    for (bool fullBefore : {true, false}) {
        SCOPED_TRACE(fullBefore ? "full before" : "full after the transcript moved");
        MoveFixture f;
        if (fullBefore) f.host->storeFailure = "No space left on device";
        else ThreadsModel::setMoveHookForTesting([&](const std::string&) { f.host->storeFailure = "No space left on device"; });
        auto moved = f.move({{"thread", "m1"}, {"project", f.lib}});
        ThreadsModel::setMoveHookForTesting(nullptr);
        EXPECT_EQ(moved->error, fullBefore ? "Move me wasn't moved: VEXO couldn't note the move (No space left on device)."
                                           : "Move me wasn't moved: VEXO couldn't record the move (No space left on "
                                             "device), so its transcript went back to " + f.transcript.string() + ".");
        EXPECT_TRUE(std::filesystem::exists(f.transcript));
        EXPECT_EQ(base::readTextFile(f.transcript.parent_path() / "m1" / "tool-results" / "r.txt"), "result");
        EXPECT_FALSE(std::filesystem::is_symlink(f.transcript.parent_path() / "m1"));
        EXPECT_TRUE(f.model->moves().empty());
        EXPECT_EQ(f.model->thread("m1")->folder, f.app);
        EXPECT_TRUE(f.sessions->started.empty());
        EXPECT_TRUE(f.threads->announcedMoves.empty());
    }
}

TEST(ThreadMoves, NormalizedFolders) {
    testing::ScopedEnvironment home("HOME", "/home/tester");
    EXPECT_EQ(ThreadsModel::normalize("~/code/x/"), "/home/tester/code/x");
    EXPECT_EQ(ThreadsModel::normalize("/no/such/../place/"), "/no/place");
    EXPECT_EQ(ThreadsModel::normalize("/"), "/");
}

}  // namespace
}  // namespace vexo::strands
