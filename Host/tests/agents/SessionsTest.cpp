// Agent sessions as terminals of the terminal core: starting the agent with its configuration,
// typing to it, reading its screen and reply, stopping it; activity and the inbox from the core's
// table; and what a launch runs.

#include "CoreFixture.h"

#include "Sessions/HostSessions.h"

#include "Base/AgentKeys.h"
#include "Base/JsonParser.h"
#include "Base/TranscriptFolder.h"
#include "Kit/Notify.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"

namespace vexo::host {
namespace {

using testing::CoreFixture;
using testing::field;

// These tests compare two views of one session: the host's, through `host.sessions()`, and the
// core's own record, through `coreTerminal`. Tests on `startCoreHost` launch an agent in a core;
// those on `startHost` here feed the table, inbox or stages by hand and launch none.
class SessionsTest : public CoreFixture {
protected:
    // Asks the core itself with a blocking `list`, past the host's table, so a test can tell
    // whether a terminal really went away or only left the host's view. A session's terminal
    // carries the session's id as its name. The record is returned by value because `list` ends
    // with the call; an unknown name gives nullopt.
    std::optional<base::Json> coreTerminal(Host& host, const std::string& name) {
        base::Json list = host.terminalCore()->runBlocking("list", base::Json::object());
        for (const base::Json& record : *list.find("terminals")->asArray())
            if (field(record, "name") == name) return record;
        return std::nullopt;
    }
    // A session without a screen reads as "", so polling can search the text without a special
    // case. A test that must tell a missing session from an empty screen awaits `sessions->screen`
    // directly.
    std::string screen(Host& host, const SessionID& id) { return await(host.sessions()->screen(id)).value_or(""); }
    // Hands back the screen that polling ended with, so callers that need proof search it for the
    // text again. Calls that drop the result use it just as a wait before the next step.
    std::string screenWith(Host& host, const SessionID& id, const std::string& text) {
        return poll([&] { return screen(host, id); },
                    [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
};

TEST(LastClaudeReply, TheReplyBlocksOfTheLastAssistantRecordThatHasAny) {
    vexo::testing::ScratchFolder scratch;
    // Read from the end, the lines are passed over for different reasons until "b": one is not
    // JSON, "d" holds just a tool call, and "s" is a sidechain record. In "b" the tool call
    // between the two texts is dropped and the texts are joined by a blank line, giving "A\n\nB";
    // the older "a" plays no part.
    std::filesystem::path transcript = scratch.file("t.jsonl",
        R"({"type":"assistant","uuid":"a","message":{"content":[{"type":"text","text":"old"}]}})" "\n"
        R"({"type":"assistant","uuid":"b","message":{"content":[{"type":"text","text":"A"},)"
        R"({"type":"tool_use","id":"c","name":"Bash","input":{"command":"ls"}},{"type":"text","text":"B"}]}})" "\n"
        R"({"type":"assistant","uuid":"s","isSidechain":true,"message":{"content":[{"type":"text","text":"sub"}]}})" "\n"
        R"({"type":"assistant","uuid":"d","message":{"content":[{"type":"tool_use","id":"e","name":"Read","input":{}}]}})" "\n"
        "not json\n");
    EXPECT_EQ(lastClaudeReply(transcript), "A\n\nB");
    // A transcript that does not exist yet is no reply, and no exception.
    EXPECT_EQ(lastClaudeReply(scratch / "none.jsonl"), std::nullopt);
}

TEST_F(SessionsTest, AnAgentSessionRunsTheAgentInALabelledCoreTerminal) {
    Host& host = startCoreHost();
    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    // No thread is named, so the start makes up the id itself. Its 36 characters are the length of
    // a UUID written with hyphens.
    AgentStart start{.agent = "claude", .folder = project().string(), .title = "Echo test"};
    SessionID id = await(sessions->start(start));
    EXPECT_EQ(id.rawValue.size(), 36u);

    std::optional<base::Json> terminal = coreTerminal(host, id.rawValue);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(field(*terminal, "state"), "live");
    // The labels are what tie a core terminal to a session: `vexo` holds the session's id and
    // `vexo-agent` the agent's name.
    EXPECT_EQ(field(*terminal->find("labels"), "vexo"), id.rawValue);
    EXPECT_EQ(field(*terminal->find("labels"), "vexo-agent"), "claude");
    ASSERT_TRUE(sessions->session(id));
    EXPECT_EQ(sessions->session(id)->agent, "claude");
    EXPECT_EQ(sessions->session(id)->folder, project().string());

    // The shortcuts line is awaited before anything is typed, and the welcome text is then looked
    // for on that same screen.
    EXPECT_NE(screenWith(host, id, "? for shortcuts").find("Welcome to fake-claude"), std::string::npos);
    await(sessions->send(id, "hello there"));
    EXPECT_NE(screenWith(host, id, "Echo: hello there").find("Echo: hello there"), std::string::npos);
    // Several lines go as one message.
    await(sessions->send(id, "line one\nline two"));
    // The transcript below is read once, without polling, so the reply has to be on the screen
    // first.
    screenWith(host, id, "Echo: line one");

    std::filesystem::path transcript = *base::transcriptPath(id.rawValue, project().string(), claudeHome());
    std::string records = base::readTextFile(transcript);
    EXPECT_NE(records.find("Echo: hello there"), std::string::npos);
    // This searches the raw JSON text, where a line break inside a string is written as a
    // backslash and an n. A match therefore shows both lines within one string; two separate
    // messages would not match. `lastReply` below gives the decoded text, with a real line break.
    EXPECT_NE(records.find("line one\\nline two"), std::string::npos) << records;
    EXPECT_EQ(await(sessions->lastReply("claude", id, project().string())), "Echo: line one\nline two");

    // The agent was given the engine's MCP endpoint for its session and the hook, as private files
    // that hold the session's key; its command line does not.
    const std::string key = base::AgentKeys(base::AgentKeys::fileIn(temporary.path() / "home")).keyFor(id.rawValue);
    // The whole file is parsed as one JSON value, which holds while the agent has been launched
    // once. A second launch before this line would add another record to it.
    base::Json invocation = base::parseJson(base::readTextFile(claudeHome() / "fake-claude" / "invocations.jsonl"));
    EXPECT_EQ(field(invocation, "sessionId"), id.rawValue);
    base::Json mcp = base::parseJson(field(invocation, "mcpConfigText"));
    EXPECT_EQ(mcp.find("mcpServers")->find("vexo")->stringAt("url"), "http://127.0.0.1:4321/mcp/" + id.rawValue);
    EXPECT_EQ(mcp.find("mcpServers")->find("vexo")->find("headers")->stringAt("Authorization"), "Bearer " + key);
    const std::filesystem::path hook = host.folders().data / "Agents" / (id.rawValue + ".hook.curl");
    EXPECT_NE(field(invocation, "settingsText").find("curl -sf -m 2 -K " + shellQuote(hook.string())), std::string::npos);
    EXPECT_NE(field(invocation, "settingsText").find("Agent|Task|Workflow"), std::string::npos);
    EXPECT_NE(base::readTextFile(hook).find("Authorization: Bearer " + key), std::string::npos);
    // Mode 0600 lets just the owner read and write the file, which matters because these files
    // carry or lead to the bearer key.
    for (const std::string& file : {field(invocation, "mcpConfig"), field(invocation, "settings"), hook.string()})
        EXPECT_EQ(vexo::testing::modeOf(file), 0600u) << file;
    // Command lines can be listed by other processes, so each argument is searched for the key,
    // not just the ones that name the files.
    for (const base::Json& word : *invocation.find("arguments")->asArray())
        EXPECT_EQ(word.asString()->find(key), std::string::npos);
    EXPECT_EQ(field(*invocation.find("environment"), "VEXO_SESSION"), id.rawValue);

    // Starting the same thread again keeps the running session.
    start.thread = id;
    EXPECT_EQ(await(sessions->start(start)), id);

    // `stop` is not awaited, so the session's end has to be polled for. Afterwards the terminal is
    // gone from the core as well, unlike that of an agent that quits by itself, which stays there
    // as finished.
    sessions->stop(id);
    poll([&] { return sessions->session(id).has_value(); }, [](bool running) { return !running; });
    EXPECT_FALSE(sessions->session(id));
    EXPECT_FALSE(coreTerminal(host, id.rawValue));
    EXPECT_EQ(await(sessions->screen(id)), std::nullopt);
}

TEST_F(SessionsTest, FailuresOfTheCoreAreSessionErrors) {
    Host& host = startCoreHost();
    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    // A session runs, so the core server is there to answer for the others.
    SessionID running = await(sessions->start(AgentStart{.agent = "claude", .folder = project().string()}));
    // ADD_FAILURE records the failure without throwing, so the catch below sees errors of the
    // start alone, and the test goes on to the next case either way.
    try {
        // Found before the core is asked: the terminal would fail where nobody reads it.
        await(sessions->start(AgentStart{.agent = "claude", .folder = (temporary.path() / "missing").string()}));
        ADD_FAILURE() << "started in a missing folder";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::failed);
        EXPECT_NE(std::string(error.what()).find("doesn't exist any more"), std::string::npos) << error.what();
    }
    try {
        // The id is new and was never started, so no terminal of that name exists.
        await(sessions->send(SessionID::newThread(), "hi"));
        ADD_FAILURE() << "sent to no session";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::failed);
        EXPECT_NE(std::string(error.what()).find("No session is running"), std::string::npos) << error.what();
    }
    AgentStart unknown{.agent = "nobody", .folder = project().string()};
    try {
        await(sessions->start(unknown));
        ADD_FAILURE() << "started an unknown agent";
    } catch (const SessionError& error) {
        // The whole error is compared here, agent name included; the two cases above check the
        // kind and a part of the message.
        EXPECT_EQ(error, SessionError::unknownAgent("nobody"));
    }
    sessions->stop(running);
}

// The agent's hooks set its terminal's status: a permission question blocks the session, and
// `send` then refuses to type into it while `keys` answers it.
TEST_F(SessionsTest, StatusHooksReportAPromptAndSendWaitsItOut) {
    Host& host = startCoreHost();
    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    SessionID id = await(sessions->start(AgentStart{.agent = "claude", .folder = project().string()}));
    screenWith(host, id, "? for shortcuts");
    // A session that has gone gives nullopt, which equals no wanted activity, so `becomes` does
    // not take a vanished session for an idle one.
    auto activity = [&] {
        std::optional<SessionInfo> session = sessions->session(id);
        return session ? std::optional(session->activity) : std::nullopt;
    };
    // Returns the activity last seen instead of a yes or no, so a failed comparison prints what
    // the session was really doing.
    auto becomes = [&](SessionActivity wanted) {
        return poll(activity, [&](const std::optional<SessionActivity>& now) { return now == wanted; });
    };

    // The agent answers this message with a permission question before it runs the command, which
    // puts the session in the blocked state the next steps need.
    await(sessions->send(id, "run: echo hi"));
    EXPECT_EQ(becomes(SessionActivity::blocked("permission")), SessionActivity::blocked("permission"));
    try {
        await(sessions->send(id, "hello"));
        ADD_FAILURE() << "typed into the open question";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::failed);
        EXPECT_NE(std::string(error.what()).find("waiting on a prompt"), std::string::npos) << error.what();
    }
    // The bare key goes to the open question, where `send` was refused. The session must be idle
    // again before the next `send` can succeed.
    await(sessions->keys(id, {"1"}));
    EXPECT_EQ(becomes(SessionActivity::idle()), SessionActivity::idle());
    EXPECT_NE(screenWith(host, id, "Ran: echo hi").find("Ran: echo hi"), std::string::npos);
    // Shows that the refused text was not typed late, once the question closed. It has to come
    // before the next line, which sends the same word on purpose.
    EXPECT_EQ(screen(host, id).find("hello"), std::string::npos);
    await(sessions->send(id, "hello"));
    screenWith(host, id, "Echo: hello");
}

// A start for a session that already runs keeps its terminal and types the start's prompt into it.
TEST_F(SessionsTest, AStartOfARunningSessionTypesItsPrompt) {
    Host& host = startCoreHost();
    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    SessionID id = await(sessions->start(AgentStart{.agent = "claude", .folder = project().string()}));
    screenWith(host, id, "? for shortcuts");
    AgentStart again{.agent = "claude", .thread = id, .folder = project().string(), .prompt = "once more"};
    EXPECT_EQ(await(sessions->start(again)), id);
    EXPECT_NE(screenWith(host, id, "Echo: once more").find("Echo: once more"), std::string::npos);
    // Both starts returned the same id, so the id alone proves little; one logged launch shows
    // that the second start reused the running agent.
    EXPECT_EQ(log("session.start").size(), 1u);
}

// The core's table as events tell it: what each session's activity is, and the inbox's
// `finished` item when a working session comes to rest.
TEST_F(SessionsTest, ActivityFollowsTheCoreStatusAndFinishedTurnsReachTheInbox) {
    Host& host = startHost();
    // The inbox is shared by the whole process, so items left by an earlier test would upset the
    // counts below.
    Inbox::shared()->clear();
    std::shared_ptr<CoreWatch> watch = host.coreWatch();
    std::vector<std::vector<SessionInfo>> heard;
    // The observer writes to `heard` by reference, so it must not outlive that vector; calling
    // `observation` at the end of the test takes it off.
    Off observation = host.sessions()->observe([&](const std::vector<SessionInfo>& all) { heard.push_back(all); });
    // The snapshot has the form of an answer to `list`. Its second terminal has no labels and is
    // there to show that it does not become a session.
    watch->applyLineForTesting(
        R"({"jsonrpc":"2.0","id":1,"result":{"terminals":[{"address":"@1","name":"t1","state":"live","labels":{"vexo":"t1","vexo-agent":"claude"},"cwd":"/p","title":"One"},{"address":"@2","name":"plain","state":"live","labels":{}}]}})");
    // Applies one event for terminal @1 and returns the session as it stands right after. No
    // polling is needed, since the line is applied within the call.
    auto event = [&](const std::string& type, const std::string& data) {
        watch->applyLineForTesting(R"({"jsonrpc":"2.0","method":"event","params":{"type":")" + type +
                                   R"(","terminal":"@1","data":)" + data + "}}");
        return host.sessions()->session("t1");
    };
    struct Case {
        std::string type;
        std::string data;
        SessionActivity activity;
    };
    // The order matters, as the events build on each other: the turn goes working, blocked,
    // working, idle. A status may come as a plain string or as an object with a state. The title
    // event must leave the activity idle.
    for (const Case& c : {Case{"status", R"({"status":"working"})", SessionActivity::working()},
                          Case{"status", R"({"status":{"state":"blocked","kind":"question"}})", SessionActivity::blocked("question")},
                          Case{"status", R"({"status":{"state":"working"}})", SessionActivity::working()},
                          Case{"status", R"({"status":"idle"})", SessionActivity::idle()},
                          Case{"title", R"({"title":"Renamed"})", SessionActivity::idle()},
                          Case{"status", R"({"status":"ended"})", SessionActivity::ended()}}) {
        SCOPED_TRACE(c.data);
        std::optional<SessionInfo> session = event(c.type, c.data);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->activity, c.activity);
    }
    EXPECT_EQ(host.sessions()->all().size(), 1u) << "a terminal without the session labels is no session";
    EXPECT_EQ(host.sessions()->session("t1")->title, "Renamed");
    // One call for the snapshot and one for each of the six events above make seven.
    EXPECT_EQ(heard.size(), 7u) << "the snapshot and each change";

    // Working to idle once: one finished item for the thread.
    ASSERT_EQ(Inbox::shared()->items().size(), 1u);
    const Inbox::Item& item = Inbox::shared()->items()[0];
    EXPECT_EQ(item.kind, Inbox::Item::Kind::finished);
    EXPECT_EQ(item.thread, "t1");
    // The terminal is called "Renamed" by now, but the item was made at the idle event, before the
    // title event, and keeps the title of that moment.
    EXPECT_EQ(item.title, "One") << "the terminal's title while the thread is not listed";

    // The thread list learns of the thread after its turn ended: the item takes its title and
    // keeps the rest; an item that is not the host's keeps its own.
    const Inbox::Item before = item;
    // Thread t2 is published below with another title, so this card's title staying the same is
    // due to the kind of item, not to an unknown thread.
    Inbox::shared()->add(Inbox::Item{"review.card", "A card", "", Inbox::Item::Kind::needsYou, "t2", {}, false});
    host.threads()->publish({ThreadSummary{"t1", "claude", "Add a mul function", std::string("/p"), {}, std::nullopt, std::nullopt},
                             ThreadSummary{"t2", "claude", "Another", std::string("/p"), {}, std::nullopt, std::nullopt}},
                            "threads");
    ASSERT_EQ(Inbox::shared()->items().size(), 2u);
    Inbox::Item retitled = Inbox::shared()->items()[0];
    EXPECT_EQ(retitled.title, "Add a mul function");
    // Putting the old title back lets a single comparison show that no other field changed.
    retitled.title = before.title;
    EXPECT_EQ(retitled, before);
    EXPECT_EQ(Inbox::shared()->items()[1].title, "A card");
    Inbox::shared()->remove("review.card");

    // A turn that starts and ends within one read of the event stream is still a finished turn.
    Inbox::shared()->clear();
    // An unfinished line: callers append the state and the closing quote and braces, so two
    // complete events fit into one read.
    const std::string status = R"({"jsonrpc":"2.0","method":"event","params":{"type":"status","terminal":"@1","data":{"status":")";
    watch->applyReadForTesting(status + "working\"}}}\n" + status + "idle\"}}}\n");
    ASSERT_EQ(Inbox::shared()->items().size(), 1u);
    EXPECT_EQ(Inbox::shared()->items()[0].title, "Add a mul function");

    // The agent quits mid-turn: its ended terminal is no running session, and the turn's end is
    // told, under the thread's name in the thread list.
    Inbox::shared()->clear();
    event("status", R"({"status":"working"})");
    // The event gives back no session, because a terminal in state finished is not a running one.
    // Observers hear of it too, with an empty list.
    EXPECT_FALSE(event("finished", R"({"state":"finished","exit":0})"));
    EXPECT_TRUE(host.sessions()->all().empty());
    EXPECT_TRUE(heard.back().empty());
    ASSERT_EQ(Inbox::shared()->items().size(), 1u);
    EXPECT_EQ(Inbox::shared()->items()[0].body, "The session ended.");
    EXPECT_EQ(Inbox::shared()->items()[0].title, "Add a mul function");

    // The inbox item came with the finished event; removing the terminal afterwards must not add a
    // second.
    watch->applyLineForTesting(R"({"jsonrpc":"2.0","method":"event","params":{"type":"removed","terminal":"@1"}})");
    EXPECT_TRUE(host.sessions()->all().empty());
    EXPECT_EQ(Inbox::shared()->items().size(), 1u);
    observation();
}

// An agent that quit leaves its terminal in the core, ended: nothing can be typed to it, and a start
// of its thread makes a new terminal in its place.
TEST_F(SessionsTest, AnEndedAgentIsNoSessionAndItsThreadStartsAgain) {
    Host& host = startCoreHost();
    std::shared_ptr<SessionsAccess> sessions = host.sessions();
    SessionID id = await(sessions->start(AgentStart{.agent = "claude", .folder = project().string()}));
    screenWith(host, id, "? for shortcuts");
    // The agent quits by itself here instead of being stopped by the host, which is why its
    // terminal is still in the core below.
    await(sessions->send(id, "/exit"));
    EXPECT_FALSE(poll([&] { return sessions->session(id).has_value(); }, [](bool running) { return !running; }));
    ASSERT_TRUE(coreTerminal(host, id.rawValue));
    EXPECT_EQ(field(*coreTerminal(host, id.rawValue), "state"), "finished");
    EXPECT_THROW(await(sessions->send(id, "hello")), SessionError);

    AgentStart again{.agent = "claude", .thread = id, .folder = project().string(), .prompt = "once more"};
    EXPECT_EQ(await(sessions->start(again)), id);
    EXPECT_NE(screenWith(host, id, "Echo: once more").find("Echo: once more"), std::string::npos);
    EXPECT_TRUE(poll([&] { return sessions->session(id).has_value(); }, [](bool running) { return running; }));
    // The thread keeps its id, so the new terminal has the old one's name. A live record under
    // that name shows that the finished terminal no longer stands in its way.
    EXPECT_EQ(field(*coreTerminal(host, id.rawValue), "state"), "live");
    // Two launches, against one when the session was still running: the prompt reached a new
    // agent.
    EXPECT_EQ(log("session.start").size(), 2u);
}

TEST_F(SessionsTest, ShowingASessionBringsItsStageForwardAndClearsItsFinishedItem) {
    Host& host = startHost();
    Inbox::shared()->clear();
    Inbox::shared()->add(Inbox::Item{.id = "vexo.finished.t1", .title = "One", .kind = Inbox::Item::Kind::finished,
                                     .thread = "t1"});
    // No tab shows the session yet, so there is nothing to bring forward, and `show` says so by
    // returning false.
    EXPECT_FALSE(host.sessions()->show("t1"));
    host.stages()->openSession("t1", "One");
    // The new stage takes the focus from the session's stage. Without it the session would already
    // be in front, and the later `show` would prove nothing.
    host.stages()->addStage(std::nullopt, true);
    EXPECT_NE(host.stages()->focusedStage().session, std::optional<SessionID>("t1"));
    EXPECT_TRUE(host.sessions()->show("t1"));
    EXPECT_EQ(host.stages()->focusedStage().session, std::optional<SessionID>("t1"));
    ASSERT_TRUE(host.stages()->focusedTab());
    EXPECT_EQ(host.stages()->focusedTab()->type, "vexo.session");
    EXPECT_TRUE(Inbox::shared()->items().empty());
}

}  // namespace
}  // namespace vexo::host
