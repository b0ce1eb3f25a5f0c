// Tests of the thread model against the fake host on the manual clock: the session merge, pending
// messages against the transcript, waits that expire or land, derived values, and settings.

#include "Chat/Chat.h"

#include "Store/ChatStore.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "Testing/FakeHost.h"
#include "Testing/FakeProjects.h"

#include "Kit/Projects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vexo::parley {
namespace {

using namespace std::chrono_literals;
using transcripts::Entry;
using State = SessionActivity::State;

// The members are built from top to bottom, and the order carries the setup: the environment
// points at the scratch folder before anything reads it, and the host has its projects before the
// scope, the store and the chat are made.
struct ChatHost : ::testing::Test {
    vexo::testing::ScratchFolder home;
    vexo::testing::ScopedEnvironment homeVariable{"HOME", home.path().string()};
    vexo::testing::ScopedEnvironment claude{"CLAUDE_CONFIG_DIR", (home.path() / "claude").string()};
    vexo::testing::ScopedEnvironment codex{"CODEX_HOME", (home.path() / "codex").string()};
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<testing::FakeProjects> projectList = std::make_shared<testing::FakeProjects>();
    // The value is not used. The initializer is here to run at this point, after the host exists
    // and before the store is made. The project /work contains the chat's folder, /work/app, which
    // the trust tests rely on.
    bool projectsWired = [this] {
        projectList->projects = {Project{"/work", false}};
        host->projectsService = projectList;
        return true;
    }();
    std::shared_ptr<PluginScope> scope = host->makeScope("chat");
    std::shared_ptr<ChatStore> store = ChatStore::make(scope);
    std::shared_ptr<Chat> chat = Chat::make("t1", "/work/app", "claude", store);
    // The transcript as the test sees it; the feed gets the full list anew with each addition. The
    // counter gives every entry its own ID.
    transcripts::Entries entries;
    int nextEntry = 0;

    ~ChatHost() override {
        // The chat stops while its scope still stands.
        chat->stop();
        scope->dispose();
    }

    // No activity means an empty list, as if the session had vanished, which is different from one
    // that is listed as ended. The chat is told by hand, so each call leads to exactly one merge
    // from here.
    void session(std::optional<SessionActivity> activity, std::optional<std::string> folder = "/work/app") {
        std::vector<SessionInfo> list;
        if (activity) list.push_back(SessionInfo{"t1", "claude", std::move(folder), std::nullopt, *activity});
        host->fakeSessions->setSessions(list);
        chat->sessionsChanged();
    }
    // Changes the entries but not the feed's version, so no reconcile is set off; tests that want
    // that reaction set the version themselves.
    void add(Entry::Kind kind) {
        entries.push_back(Entry{"e" + std::to_string(nextEntry++), std::move(kind), std::nullopt});
        chat->feed.entries.set(entries);
    }
    void user(std::string text) { add(Entry::User{std::move(text), {}}); }
    void reply(std::string text) { add(Entry::Assistant{std::move(text)}); }
    // Puts a message straight into the pending list, without the chat's own send and so without
    // any call to the host. It notes the current number of entries and the time, and reconcile
    // judges the message by both.
    void send(std::string text, bool held = false) {
        chat->pending.mutate([&](std::vector<Pending>& list) {
            list.emplace_back(std::move(text), false, held, std::nullopt, true, entries.size(), now());
        });
    }
    std::vector<std::string> pendingTexts() const {
        std::vector<std::string> texts;
        for (const Pending& message : chat->pending.peek()) texts.push_back(message.text);
        return texts;
    }
    Date now() const { return fixture.clock->wallNow(); }
    void advance(std::chrono::milliseconds by) { fixture.loop.advance(by); }
};

TEST_F(ChatHost, MergesSessionActivity) {
    EXPECT_FALSE(chat->activity.peek());
    EXPECT_FALSE(chat->isRunning());

    session(SessionActivity::working());
    const Date began = now();
    // The clock is manual and has not moved since the merge, so the start of the turn can be
    // compared for equality.
    EXPECT_TRUE(chat->isRunning());
    EXPECT_EQ(chat->workingSince.peek(), began);

    // Blocked keeps the turn's start; working again keeps it too.
    advance(5s);
    chat->waiting.set(Waiting::unknown("Allow?"));
    // A blocked turn is paused, not over: it keeps its start and counts as busy, but it no longer
    // shows as working.
    session(SessionActivity::blocked("permission"));
    EXPECT_EQ(chat->workingSince.peek(), began);
    EXPECT_FALSE(chat->showsWorking());
    EXPECT_TRUE(chat->isBusy());
    // Another blocked kind leaves the prompt.
    session(SessionActivity::blocked("question"));
    EXPECT_TRUE(chat->waiting.peek());
    session(SessionActivity::working());
    EXPECT_FALSE(chat->waiting.peek());
    EXPECT_EQ(chat->workingSince.peek(), began);

    // Set by hand so that the merge with an idle session has something to clear. The text and the
    // lines it was built from must go together, or the next turn would continue from old lines.
    chat->live.set(LiveTurn{"writing", 0, false});
    chat->liveLines = {"writing"};
    session(SessionActivity::idle());
    EXPECT_FALSE(chat->workingSince.peek());
    EXPECT_FALSE(chat->live.peek());
    EXPECT_TRUE(chat->liveLines.empty());
    EXPECT_FALSE(chat->isBusy());

    // The session is still in the list here; its activity alone says that it no longer runs.
    session(SessionActivity::ended());
    EXPECT_FALSE(chat->isRunning());
}

TEST_F(ChatHost, TrustQuestionEndsAStartLikeWork) {
    struct Case {
        SessionActivity next;
        bool ends;
    };
    // The trust question comes up while the agent starts, so reaching it counts as having started.
    // A permission prompt does not, and the waits go on.
    const Case cases[] = {
        {SessionActivity::working(), true},
        {SessionActivity::blocked("trust"), true},
        {SessionActivity::blocked("permission"), false},
    };
    for (const auto& entry : cases) {
        // Back to idle first, so that no case inherits the activity of the one before, and then
        // all the marks of a start are set again.
        session(SessionActivity::idle());
        chat->starting.set(true);
        chat->launchedAt = now();
        chat->awaiting.set(now());
        session(entry.next);
        EXPECT_EQ(chat->starting.peek(), !entry.ends);
        EXPECT_EQ(chat->awaiting.peek().has_value(), !entry.ends);
        // Holds in all three cases, including the trust question, whose waits have just ended.
        EXPECT_TRUE(chat->showsWorking());
    }
    // A vanished session ends every wait, and clears the prompt on every later merge.
    session(std::nullopt);
    EXPECT_FALSE(chat->starting.peek());
    EXPECT_FALSE(chat->awaiting.peek());
    // The session is already gone and its end has been merged. The prompt and the start-up watch
    // are set again to show that each merge without a session clears them, not just the first.
    chat->waiting.set(Waiting::unknown("tail"));
    chat->startup.since = now();
    chat->sessionsChanged();
    EXPECT_FALSE(chat->waiting.peek());
    EXPECT_FALSE(chat->startup.since);
}

TEST_F(ChatHost, FolderComesFromTheSessionOnlyWhileAbsent) {
    // Made without folder and agent, as for a thread known only by its ID.
    auto bare = Chat::make("t1", std::nullopt, std::nullopt, store);
    host->fakeSessions->setSessions({SessionInfo{"t1", "claude", "/work/one", std::nullopt, SessionActivity::idle()}});
    bare->sessionsChanged();
    EXPECT_EQ(bare->folder.peek(), "/work/one");
    // The feed gets the folder at the same time, so both agree on where the thread lives. The
    // second session names another folder and changes neither.
    EXPECT_EQ(bare->feed.folder, "/work/one");
    host->fakeSessions->setSessions({SessionInfo{"t1", "claude", "/work/two", std::nullopt, SessionActivity::idle()}});
    bare->sessionsChanged();
    EXPECT_EQ(bare->folder.peek(), "/work/one");
    EXPECT_TRUE(bare->isDrivable());
    // The fixture stops only its own chat, so a chat made inside a test is stopped there.
    bare->stop();
}

TEST_F(ChatHost, ReconcilesPendingMessagesWithTheTranscript) {
    user("again");  // before the baseline: never a match
    // Sent when the transcript has one entry, so only entries from the second on can match.
    send("again");
    send("again");
    send("held", true);
    EXPECT_EQ(chat->unsent(entries).size(), 3u);
    user("again");
    // One transcript entry accounts for one message, not for both with the same text. This call
    // only reports; the list itself shrinks in reconcile.
    EXPECT_EQ(chat->unsent(entries).size(), 2u);
    chat->reconcile();
    EXPECT_EQ(pendingTexts(), (std::vector<std::string>{"again", "held"}));
    user("again");
    user("held");
    chat->reconcile();
    // A held message was not typed yet, so the same words in the transcript do not count as its
    // arrival.
    EXPECT_EQ(pendingTexts(), (std::vector<std::string>{"held"}));
    EXPECT_EQ(chat->lastSent(), "held");
}

// A message whose text never shows up exactly is dropped only if three things hold: the agent is
// idle, there are at least two new entries, and enough time has passed. The test brackets that
// time: 7 s is too soon and 9 s is enough.
TEST_F(ChatHost, DropsAnUnmatchedMessageOnceTheIdleAgentAnswered) {
    session(SessionActivity::idle());
    send("typed with a typo");
    user("typed with a tpyo");
    advance(9s);
    chat->reconcile();
    EXPECT_EQ(pendingTexts().size(), 1u);  // one new entry only
    reply("done");
    chat->reconcile();
    EXPECT_TRUE(pendingTexts().empty());

    // Has its two new entries at once, so the time is all that keeps it.
    send("second");
    user("secnod");
    reply("ok");
    advance(7s);
    chat->reconcile();
    EXPECT_EQ(pendingTexts().size(), 1u);  // too recent
}

// The wait for a reply survives 19 s and is gone at 21 s. The start is measured from launchedAt:
// 19 + 2 + 68 = 89 s is still within its limit, and 91 s is not.
TEST_F(ChatHost, WaitsExpireOrLand) {
    chat->awaiting.set(now());
    chat->starting.set(true);
    chat->launchedAt = now();
    advance(19s);
    chat->expire();
    EXPECT_TRUE(chat->awaiting.peek());
    advance(2s);
    chat->expire();
    EXPECT_FALSE(chat->awaiting.peek());
    advance(68s);
    chat->expire();
    EXPECT_TRUE(chat->starting.peek());
    advance(2s);
    chat->expire();
    EXPECT_FALSE(chat->starting.peek());

    // A reply after the send lands the wait, not while the agent still works.
    session(SessionActivity::working());
    chat->awaiting.set(now());
    // One reply more than this number means an answer came after the send. While the agent works
    // that reply may not be the last, so the wait stays.
    chat->repliesAtSend = 0;
    reply("answer");
    chat->landed();
    EXPECT_TRUE(chat->awaiting.peek());
    session(SessionActivity::idle());
    // Set again because the merge with an idle session ends turns and clears the live text, which
    // would leave landed() nothing to do.
    chat->awaiting.set(now());
    chat->live.set(LiveTurn{"answer", 0, true});
    chat->landed();
    EXPECT_FALSE(chat->awaiting.peek());
    // Only the text goes, since the transcript now has it; the other two fields keep their values.
    EXPECT_EQ(chat->live.peek(), (LiveTurn{std::nullopt, 0, true}));
}

// On a busy machine the agent may answer and go idle before the start returns: that reply ends the
// start as a later one would, and the thread is at rest.
TEST_F(ChatHost, AReplyBeforeTheStartReturnedEndsTheStart) {
    auto here = Chat::make("t8", home.path().string(), std::nullopt, store);
    auto& sessions = *host->fakeSessions;
    // Runs inside the host's start call, so the reply and the idle session are both in place
    // before the chat learns that its start succeeded.
    sessions.whileStarting = [&](const SessionID& id) {
        add(Entry::User{"hello", {}});
        // The helper above feeds the fixture's own chat, so the entries are handed to this one
        // separately.
        here->feed.entries.set(entries);
        reply("Echo: hello");
        here->feed.entries.set(entries);
        sessions.setSessions({SessionInfo{id, "claude", home.path().string(), std::nullopt, SessionActivity::idle()}});
        here->sessionsChanged();
    };
    here->send("hello");
    fixture.loop.runUntilIdle();
    ASSERT_EQ(std::count(sessions.calls.begin(), sessions.calls.end(), "start"), 1);
    // The start returned after the reply, and it must not set the chat waiting again for an answer
    // that it already has.
    EXPECT_FALSE(here->starting.peek());
    EXPECT_FALSE(here->isBusy());
    here->stop();
}

TEST_F(ChatHost, ReadsToolsRepliesAndTitlesFromTheTranscript) {
    EXPECT_FALSE(chat->lastSent());
    // A message with a picture and no text; the title is taken from the first one that has words.
    add(Entry::User{"", {transcripts::Picture()}});
    user("Refactor the parser so that it reads every record of the file and reports what it skipped");
    // Outputs are the files written, each once, in the order of their first write. Reading is not
    // writing, the edit of /b.txt failed, and the second change to /a.txt adds nothing.
    add(transcripts::Tool{"Write", "", "", "ok", false, "/a.txt", std::nullopt});
    add(transcripts::Tool{"Read", "", "", "ok", false, "/r.txt", std::nullopt});
    add(transcripts::Tool{"Edit", "", "", "no", true, "/b.txt", std::nullopt});
    add(transcripts::Tool{"Edit", "", "", "ok", false, "/c.txt", std::nullopt});
    add(transcripts::Tool{"MultiEdit", "", "", "ok", false, "/a.txt", std::nullopt});
    EXPECT_EQ(chat->outputs(), (std::vector<std::string>{"/a.txt", "/c.txt"}));
    // The title is cut after 60 characters, here in the middle of "file", and ends in an ellipsis.
    EXPECT_EQ(chat->title(), "Refactor the parser so that it reads every record of the fil…");

    session(SessionActivity::working());
    // No result yet, which together with a working agent makes this the running tool. The event
    // after it does not hide it, but a reply does.
    add(transcripts::Tool{"Bash", "", "", std::nullopt, false, std::nullopt, "ls"});
    add(Entry::Event{"Interrupted"});
    ASSERT_TRUE(chat->runningTool());
    EXPECT_EQ(chat->runningTool()->name, "Bash");
    reply("The parser now reads every record of the file.");
    EXPECT_FALSE(chat->runningTool());
    EXPECT_EQ(chat->replies(), 1);

    // The lines of a screen are sought as one piece of text, so a reply that the terminal broke
    // into two lines is still found.
    EXPECT_TRUE(chat->inTranscript({"The parser now reads", "every record"}));
    EXPECT_FALSE(chat->inTranscript({"The parser"}));  // eleven characters: too short to tell
    EXPECT_FALSE(chat->inTranscript({"Something else entirely"}));

    chat->feed.title.set("Parser work");
    // A title from the feed comes before the one made from the first message.
    EXPECT_EQ(chat->title(), "Parser work");
}

TEST_F(ChatHost, AdoptsTheTranscriptModelUnlessOneWasPicked) {
    // Case is ignored, and opus is tried before sonnet: the first name contains both and gives
    // opus. A model that matches none of them keeps its name.
    const std::pair<std::string, std::string> aliases[] = {
        {"claude-OPUS-4-sonnet", "opus"}, {"Claude-Sonnet-4", "sonnet"}, {"claude-haiku", "haiku"}, {"gpt-5", "gpt-5"}};
    for (const auto& [model, alias] : aliases) EXPECT_EQ(Chat::modelAlias(model), alias);

    // The thread gets a record first, so that there is one to hold the adopted model.
    store->ensureMeta("t1", "/work/app", std::nullopt);
    const ChatSettings defaults = store->settings();
    chat->feed.model.set("claude-haiku-4");
    chat->adoptModel();
    EXPECT_EQ(chat->settings().model, "haiku");
    EXPECT_EQ(store->meta.peek().at("t1").settings.model, "haiku");
    // Adopting a model concerns this thread alone. The defaults for new threads stay, and nothing
    // is marked as changed, since the agent already runs with that model.
    EXPECT_EQ(store->settings(), defaults);
    EXPECT_FALSE(chat->changedSettings);

    ChatSettings picked = chat->settings();
    picked.model = "sonnet";
    chat->setSettings(picked);
    EXPECT_TRUE(chat->changedSettings);
    EXPECT_EQ(store->settings().model, "sonnet");
    // The transcript still names a model other than the one picked, as it may until the agent has
    // restarted. The pick stands.
    chat->feed.model.set("claude-opus-4");
    chat->adoptModel();
    EXPECT_EQ(chat->settings().model, "sonnet");
    // The transcript now names the picked model, so the pick is fulfilled and its mark is cleared.
    // From here on the chat follows the transcript again, as the next change to opus shows.
    chat->feed.model.set("claude-sonnet-4");
    chat->adoptModel();
    EXPECT_FALSE(chat->pickedModel);
    chat->feed.model.set("claude-opus-4");
    chat->adoptModel();
    EXPECT_EQ(chat->settings().model, "opus");
}

// The chat compares before it writes, unlike the store, whose own setSettings writes equal
// settings too. Storage is emptied first, so any write would be seen.
TEST_F(ChatHost, EqualSettingsWriteNothing) {
    host->storage.clear();
    int told = 0;
    auto off = chat->observableSettings().onChange([&] { ++told; });
    chat->setSettings(chat->settings());
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(host->storage.empty());
    EXPECT_FALSE(chat->changedSettings);
}

TEST_F(ChatHost, TranscriptChangesReconcileOnce) {
    send("hello");
    int titles = 0;
    auto off = store->titles.onChange([&] { ++titles; });
    user("hello");
    chat->feed.version.set(1);
    // Both versions change before the loop runs, so one reconcile covers them and the titles are
    // announced once.
    chat->feed.version.set(2);
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(pendingTexts().empty());
    EXPECT_EQ(titles, 1);
}

TEST_F(ChatHost, FollowsTheReplyOnScreenUntilTheTranscriptHasIt) {
    std::string rule;
    for (int index = 0; index < 30; ++index) rule += "\u2500";
    // The lower part of the agent's screen: the body, then the input line between two rules. The
    // reply is read from what stands above the upper rule.
    auto screenOf = [&](const std::string& body) { return body + "\n" + rule + "\n\u276F \n" + rule + "\n"; };
    session(SessionActivity::working());
    // The round mark opens the reply and the indented line continues it. The two are joined with a
    // space as one wrapped sentence, and the status line after the blank one stays out.
    chat->follow(screenOf("\u23FA The parser now reads every\n  record.\n\n\u273B Thinking\u2026 (2s)"));
    EXPECT_EQ(chat->live.peek(), (LiveTurn{"The parser now reads every record.", 0, true}));

    // A screen that neither starts the reply nor continues it keeps the lines.
    chat->follow(screenOf("  unrelated tail"));
    EXPECT_EQ(chat->live.peek()->text, "The parser now reads every record.");

    add(transcripts::Tool{"Bash", "", "", std::nullopt, false, std::nullopt, "ls"});
    chat->follow(screenOf("\u23FA The parser now reads every\n  record."));
    // The screen shows the same reply as before, but with a tool call now in the transcript it no
    // longer counts as text being written.
    EXPECT_EQ(chat->live.peek(), (LiveTurn{std::nullopt, 0, false}));
}

// Uses the parser's own wording of the question, so the two cannot drift apart. The highlight is
// on the first option, so enter alone means yes.
std::string trustScreen() {
    return "Do you trust the files in this folder?\n\n/work/app\n\n" + std::string(ScreenPrompt::trustQuestion) +
           "?\n\n\u276F 1. Yes, I trust this folder\n  2. No, exit\n\nEnter to confirm \u00B7 Esc to exit\n";
}

TEST_F(ChatHost, AnswersTheTrustQuestionOnlyWhileTheAgentWaitsOnIt) {
    // The screen is in place before the session is reported as blocked, because the chat reads it
    // in response. Its folder lies in the project /work, which is why the chat may answer by
    // itself.
    host->fakeSessions->screens["t1"] = trustScreen();
    session(SessionActivity::blocked("trust"));
    fixture.loop.runUntilIdle();
    ASSERT_EQ(host->fakeSessions->pressed.size(), 1u);
    EXPECT_EQ(host->fakeSessions->pressed[0].second, (std::vector<std::string>{"enter"}));
    ASSERT_FALSE(host->logLines.empty());
    EXPECT_EQ(host->logLines.back().event, "chat.trust");
    EXPECT_EQ(host->logLines.back().message, "t1");
    // Still on screen: not again within 3 s, again after.
    advance(2500ms);
    EXPECT_EQ(host->fakeSessions->pressed.size(), 1u);
    // Now 3.5 s after the first key, past the pause of 3 s.
    advance(1s);
    EXPECT_EQ(host->fakeSessions->pressed.size(), 2u);

    // The question's words in output while the agent works, or above other output: no key.
    host->fakeSessions->pressed.clear();
    // Keeps the screen being read although the agent is working. The count below proves that it
    // was read, so the missing key is a decision and not a lack of polling.
    chat->startup.since = now();
    session(SessionActivity::working());
    const auto polled = std::count(host->fakeSessions->calls.begin(), host->fakeSessions->calls.end(), "screen");
    advance(5s);
    EXPECT_GT(std::count(host->fakeSessions->calls.begin(), host->fakeSessions->calls.end(), "screen"), polled);
    std::string below;
    // Eight lines of output below the question move it away from the bottom of the screen. The
    // session is reported as waiting on trust, yet the text is no longer the open prompt.
    for (int index = 0; index < 8; ++index) below += "output line " + std::to_string(index) + "\n";
    host->fakeSessions->screens["t1"] = trustScreen() + below;
    session(SessionActivity::blocked("trust"));
    advance(5s);
    EXPECT_TRUE(host->fakeSessions->pressed.empty());
}

TEST_F(ChatHost, LeavesTheTrustQuestionOutsideProjectsToThePerson) {
    // /elsewhere is in no project. The same screen and the same activity as before now lead to a
    // waiting prompt and no key.
    auto outside = Chat::make("t2", "/elsewhere", "claude", store);
    host->fakeSessions->screens["t2"] = trustScreen();
    host->fakeSessions->setSessions({SessionInfo{"t2", "claude", "/elsewhere", std::nullopt, SessionActivity::blocked("trust")}});
    outside->sessionsChanged();
    advance(1s);
    EXPECT_TRUE(host->fakeSessions->pressed.empty());
    EXPECT_TRUE(outside->waiting.peek());
    outside->stop();
}

TEST_F(ChatHost, PollsWhileBlockedButNeverACodexThread) {
    auto codex = Chat::make("t3", "/work/x", "codex", store);
    host->fakeSessions->setSessions({SessionInfo{"t3", "codex", "/work/x", std::nullopt, SessionActivity::blocked()}});
    codex->sessionsChanged();
    advance(2s);
    // A blocked session would have been polled several times in these 2 s; for this agent the
    // screen is not read even once.
    EXPECT_EQ(std::count(host->fakeSessions->calls.begin(), host->fakeSessions->calls.end(), "screen"), 0);
    codex->stop();

    host->fakeSessions->screens["t1"] = "Allow this?\n\u276F 1. Yes\n  2. No\n";
    session(SessionActivity::blocked("permission"));
    advance(1s);
    ASSERT_TRUE(chat->waiting.peek());
    // The prompt came from reading the screen, so it has options to choose from and is more than
    // the unknown kind set when there is only a notice.
    EXPECT_TRUE(std::holds_alternative<ScreenPrompt>(chat->waiting.peek()->value));
    // Once the session leaves the prompt and nothing else is watched, polling ends.
    session(SessionActivity::idle());
    // Counted after the change to idle, so that a further read within the next 2 s would show as a
    // difference.
    const auto polled = std::count(host->fakeSessions->calls.begin(), host->fakeSessions->calls.end(), "screen");
    advance(2s);
    EXPECT_EQ(std::count(host->fakeSessions->calls.begin(), host->fakeSessions->calls.end(), "screen"), polled);
    EXPECT_FALSE(chat->waiting.peek());
}

TEST_F(ChatHost, SendsIntoTheSessionOrHoldsBehindAPrompt) {
    auto& sessions = *host->fakeSessions;
    // Blank text without attachments is dropped before it becomes a pending message.
    chat->send("  \n ");
    EXPECT_TRUE(chat->pending.peek().empty());

    session(SessionActivity::idle());
    chat->send(" hello \n");
    fixture.loop.runUntilIdle();
    // Delivered but still pending: a message leaves the list once the transcript shows it, not
    // when it was typed.
    ASSERT_EQ(chat->pending.peek().size(), 1u);
    EXPECT_TRUE(chat->pending.peek()[0].delivered);
    EXPECT_EQ(chat->pending.peek()[0].text, "hello");
    EXPECT_EQ(chat->awaiting.peek(), now());

    // While a prompt waits nothing is typed; once it goes, the held message is delivered.
    const auto sends = std::count(sessions.calls.begin(), sessions.calls.end(), "send");
    // Typing now would put the text into the prompt instead of the conversation, so the message
    // waits in the list.
    session(SessionActivity::blocked("permission"));
    chat->send("later");
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(chat->pending.peek().back().held);
    EXPECT_EQ(std::count(sessions.calls.begin(), sessions.calls.end(), "send"), sends);
    EXPECT_TRUE(chat->isBusy());
    session(SessionActivity::working());
    fixture.loop.runUntilIdle();
    EXPECT_FALSE(chat->pending.peek().back().held);
    // The agent was already working when the message reached it, so it is marked as queued behind
    // the current turn.
    EXPECT_TRUE(chat->pending.peek().back().queued);
    EXPECT_TRUE(chat->pending.peek().back().delivered);
    EXPECT_EQ(std::count(sessions.calls.begin(), sessions.calls.end(), "send"), sends + 1);
}

TEST_F(ChatHost, SendsAttachmentsAsMentionsAfterTheText) {
    session(SessionActivity::idle());
    store->ensureMeta("t1", "/work/app", std::nullopt);
    // One path is on record before the send, to show that sending it again does not list it twice.
    store->setMeta("t1", [](ChatMeta& meta) { meta.attachments = {"/tmp/old.png"}; });

    // The mentions follow the trimmed text after a blank line, and a path with a space is put in
    // quotes so that it stays one mention.
    chat->send("  look at these \n", {"/tmp/a.png", "/tmp/my shot.png", "/tmp/old.png"});
    // Blank text with an attachment still sends: the mention alone.
    chat->send(" \n\t", {"/tmp/a.png"});
    // Neither text nor attachment, so nothing is sent: the list of sent messages below has two
    // entries, not three.
    chat->send("\n", {});
    fixture.loop.runUntilIdle();

    EXPECT_EQ(pendingTexts(), (std::vector<std::string>{
                                  "look at these\n\n@/tmp/a.png @\"/tmp/my shot.png\" @/tmp/old.png", "@/tmp/a.png"}));
    const auto& sent = host->fakeSessions->sent;
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].second, "@/tmp/a.png");
    // The record lists each path once, old ones first, new ones in the order they came.
    EXPECT_EQ(store->meta.peek().at("t1").attachments,
              (std::vector<std::string>{"/tmp/old.png", "/tmp/a.png", "/tmp/my shot.png"}));
    EXPECT_EQ(chat->attachments(), store->meta.peek().at("t1").attachments);
}

TEST_F(ChatHost, ARefusedSendIsHeldAndAFailedOneRetried) {
    auto& sessions = *host->fakeSessions;
    session(SessionActivity::idle());
    // The agent opened a question before the session list said so: the host refuses to type.
    sessions.failNext("send", SessionError::failed("The agent is waiting on a prompt; answer it first."));
    chat->send("first");
    fixture.loop.runUntilIdle();
    ASSERT_EQ(chat->pending.peek().size(), 1u);
    // The text of the error decides: a refusal because of a prompt holds the message for later,
    // while other errors mark it as failed.
    EXPECT_TRUE(chat->pending.peek()[0].held);
    EXPECT_FALSE(chat->pending.peek()[0].failed);
    // A held message is released when the prompt goes, so the session has to enter the prompt and
    // leave it again.
    session(SessionActivity::blocked("permission"));
    session(SessionActivity::working());
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(chat->pending.peek()[0].delivered);
    // The fake lists the refused attempt as well, so the delivery is the second entry.
    ASSERT_EQ(sessions.sent.size(), 2u);
    EXPECT_EQ(sessions.sent[1].second, "first");

    sessions.failNext("send", SessionError::failed("The terminal is gone."));
    chat->send("second");
    fixture.loop.runUntilIdle();
    EXPECT_EQ(chat->pending.peek().back().failed, "The terminal is gone.");
    // A failed message is not sent again by itself; it needs this call.
    chat->retry(chat->pending.peek().back().id);
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(chat->pending.peek().back().delivered);
    EXPECT_EQ(sessions.sent.back().second, "second");
}

TEST_F(ChatHost, PollingFollowsTheReplyAsItScrolls) {
    std::string rule;
    for (int index = 0; index < 30; ++index) rule += "\u2500";
    auto screenOf = [&](const std::string& body) { return body + "\n" + rule + "\n\u276F \n" + rule + "\n"; };
    // Each screen is the last one scrolled on. The second shares "two" and "three" with the lines
    // known so far, the third only "four". Joining at the overlap gives five lines, although no
    // screen shows them all.
    host->fakeSessions->screenSequences["t1"] = {
        screenOf("\u23FA One\n  two\n  three\n\n\u273B Thinking\u2026"),
        screenOf("  two\n  three\n  four\n\n\u273B Thinking\u2026"),
        screenOf("  four\n  five\n\n\u273B Thinking\u2026"),
    };
    store->pageShown.set(true);
    store->route.set(ChatRoute::thread("t1"));
    session(SessionActivity::working());
    advance(std::chrono::seconds(2));
    ASSERT_TRUE(chat->live.peek());
    EXPECT_EQ(chat->live.peek()->text, "One\ntwo\nthree\nfour\nfive");
    // The fake keeps its last screen and repeats it, so one left means that all three were read.
    // Reading the last one again adds no lines twice.
    EXPECT_EQ(host->fakeSessions->screenSequences["t1"].size(), 1u);
}

TEST_F(ChatHost, FailedMessagesCanBeRetriedOrDiscarded) {
    // With no folder and no session there is nowhere to resume the thread, so the message fails
    // before a start is tried.
    auto bare = Chat::make("t9", std::nullopt, std::nullopt, store);
    bare->send("hello");
    fixture.loop.runUntilIdle();
    ASSERT_EQ(bare->pending.peek().size(), 1u);
    EXPECT_EQ(bare->pending.peek()[0].failed, "This thread's folder isn't known, so it can't be resumed here.");
    EXPECT_EQ(bare->error.peek(), bare->pending.peek()[0].failed);
    EXPECT_EQ(host->logLines.back().event, "chat.send.failed");
    const auto first = bare->pending.peek()[0].id;
    bare->retry(first);
    fixture.loop.runUntilIdle();
    ASSERT_EQ(bare->pending.peek().size(), 1u);
    // A retry replaces the failed message with a new one under a new ID. An ID taken earlier no
    // longer finds it, which is why the discard below reads the ID again.
    EXPECT_NE(bare->pending.peek()[0].id, first);
    bare->discard(bare->pending.peek()[0].id);
    EXPECT_TRUE(bare->pending.peek().empty());

    // The folder is known this time but was never created, which gives a different error that
    // names it.
    auto gone = Chat::make("t8", (home.path() / "missing").string(), std::nullopt, store);
    gone->send("hello");
    fixture.loop.runUntilIdle();
    EXPECT_EQ(gone->error.peek(), "This thread's folder, " + (home.path() / "missing").string() + ", no longer exists.");
    bare->stop();
    gone->stop();
}

TEST_F(ChatHost, RestartsWithChangedSettingsOnlyOnceTheAgentStopped) {
    auto& sessions = *host->fakeSessions;
    auto here = Chat::make("t7", home.path().string(), std::nullopt, store);
    auto list = [&](bool running) {
        std::vector<SessionInfo> entries;
        if (running) entries.push_back(SessionInfo{"t7", "claude", home.path().string(), std::nullopt, SessionActivity::idle()});
        sessions.setSessions(entries);
        here->sessionsChanged();
    };
    // The session stays listed after it was asked to stop, until the test removes it.
    sessions.stopLingers = true;
    list(true);
    ChatSettings next = here->settings();
    next.model = "haiku";
    // The agent is running, so the new settings cannot reach it at once. They are marked as
    // changed, and the next send restarts it.
    here->setSettings(next);

    // The agent never goes: 50 checks 0.1 s apart, then the message fails and the settings wait.
    here->send("again");
    // Steps of 100 ms let each check and the timer it sets run in turn. 60 of them make 6 s,
    // beyond the 5 s that the checks take.
    for (int step = 0; step < 60; ++step) advance(100ms);
    EXPECT_EQ(here->error.peek(), "The agent didn't stop, so it wasn't restarted with the new settings.");
    EXPECT_TRUE(here->changedSettings);
    EXPECT_EQ(std::count(sessions.calls.begin(), sessions.calls.end(), "start"), 0);

    // The agent goes after a few checks: a session that resumes the thread starts with the settings.
    here->send("once more");
    advance(300ms);
    // The session goes between two checks, and the next one finds it gone and starts the new
    // session.
    list(false);
    advance(200ms);
    EXPECT_EQ(std::count(sessions.calls.begin(), sessions.calls.end(), "start"), 1);
    EXPECT_FALSE(here->changedSettings);
    // The record keeps the settings the agent was started with, next to those that were chosen.
    EXPECT_EQ(store->meta.peek().at("t7").running, here->settings());
    here->stop();
}

// The highlight and the command vary independently. Moving the highlight leaves it the same
// prompt, while another command makes it a different one.
std::string permissionScreen(int highlighted, std::string_view command = "rm -rf build") {
    std::string rule;
    for (int index = 0; index < 40; ++index) rule += "\u2500";
    auto mark = [&](int option) { return std::string(option == highlighted ? "\u276F " : "  "); };
    return rule + "\n Bash command\n\n   " + std::string(command) + "\n\n Do you want to proceed?\n " + mark(1) +
           "1. Yes\n " + mark(2) + "2. Yes, and don't ask again for rm commands\n " + mark(3) + "3. No\n\n" +
           " Esc to cancel \u00B7 Tab to amend\n";
}

TEST_F(ChatHost, AnswersPressKeysOnlyForThePromptOnScreen) {
    auto& sessions = *host->fakeSessions;
    auto card = ScreenPrompt::parse(permissionScreen(1));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->options.size(), 3u);
    sessions.screens["t1"] = permissionScreen(1);
    // Set by hand, so the chat has a prompt to answer without any polling.
    chat->waiting.set(Waiting::prompt(*card));

    chat->answer(*card, card->options[1], "and keep the logs");
    // The prompt is gone at once, before the key is pressed, so the same answer cannot be given
    // twice.
    EXPECT_FALSE(chat->waiting.peek());
    fixture.loop.runUntilIdle();
    ASSERT_EQ(sessions.pressed.size(), 1u);
    // An answer is the option's number, wherever the highlight stands.
    EXPECT_EQ(sessions.pressed[0].second, (std::vector<std::string>{"2"}));
    // The note is typed only after a pause, when the prompt has had time to close. It goes through
    // the forced way of sending, as the session may still be listed as blocked.
    EXPECT_TRUE(sessions.forced.empty());
    advance(400ms);
    ASSERT_EQ(sessions.forced.size(), 1u);
    EXPECT_EQ(sessions.forced[0].second, "and keep the logs");

    // Denying counts its downs from the highlight on screen now.
    struct Case {
        int highlighted;
        std::vector<std::string> keys;
    };
    // The refusal is option 3, so the number of downs is 3 less the highlighted option: two, one
    // and none. Tab then opens the line for the reason. The card was parsed with the highlight on
    // 1, so the two later cases fail if the old position is used.
    const Case cases[] = {{1, {"down", "down", "tab"}}, {2, {"down", "tab"}}, {3, {"tab"}}};
    for (const auto& entry : cases) {
        sessions.pressed.clear();
        sessions.screens["t1"] = permissionScreen(entry.highlighted);
        chat->deny(*card, "use printf");
        fixture.loop.runUntilIdle();
        ASSERT_EQ(sessions.pressed.size(), 1u);
        EXPECT_EQ(sessions.pressed[0].second, entry.keys);
        advance(400ms);
        EXPECT_EQ(sessions.forced.back().second, "use printf");
    }

    // Another prompt came up meanwhile: nothing is pressed.
    sessions.pressed.clear();
    // The options are the same, but the command is not. A key meant for the old question would
    // approve something the person has not seen, so the screen is compared before anything is
    // pressed.
    sessions.screens["t1"] = permissionScreen(1, "git push --force");
    chat->answer(*card, card->options[0], std::nullopt);
    chat->deny(*card, "no");
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(sessions.pressed.empty());
    EXPECT_EQ(chat->error.peek(), std::string(Chat::promptChanged));
}

TEST_F(ChatHost, InterruptRemembersTheRunningToolAsStopped) {
    user("list");
    // Nothing is running, so no tool is noted as stopped, but the interrupt still goes to the
    // session.
    chat->interrupt();
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(chat->stopped.peek().empty());
    EXPECT_EQ(host->fakeSessions->interrupted.size(), 1u);

    add(transcripts::Tool{"Bash", "", "", std::nullopt, false, std::nullopt, "ls"});
    chat->interrupt();
    fixture.loop.runUntilIdle();
    // The tool is remembered by the ID of its entry, since the transcript gives it no result. The
    // ID goes into the stored record too, so it is still known after a restart.
    EXPECT_EQ(chat->stopped.peek(), (std::set<std::string>{entries.back().id}));
    EXPECT_EQ(store->meta.peek().at("t1").stopped, (std::vector<std::string>{entries.back().id}));
}

}  // namespace
}  // namespace vexo::parley
