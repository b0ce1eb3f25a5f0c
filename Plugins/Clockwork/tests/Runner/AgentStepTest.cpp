// Agent steps on the fake host and the manual clock: the prompt, the session, the two-second turn
// check to the reply or to "unsure", waiting for a person, the trust answer, and the sessions that
// never start.

#include "tests/RunnerFixture.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using Kind = RunEngine::State::Kind;

class AgentStepTest : public testing::RunnerFixture {
protected:
    AgentStepTest() { fake().agentList = {{"claude", "Claude Code"}, {"codex", "Codex"}}; }

    vexo::testing::FakeSessions& fake() { return *host->fakeSessions; }

    // A Run Button, an Agent step with the prompt, and And steps on its done and unsure outputs.
    UUID agentStep(const std::string& prompt, NodeValues values = {}) {
        trigger = add(NodeKind::manual);
        values.insert_or_assign("prompt", text(prompt));
        UUID step = add(NodeKind::agent, std::move(values));
        done = add(NodeKind::all);
        wire(trigger, "fire", step, "start");
        wire(step, "done", done, "a");
        return step;
    }
    void wireUnsure(const UUID& step) {
        unsure = add(NodeKind::all);
        wire(step, "unsure", unsure, "a");
    }
    // The session the step started.
    SessionID session() const { return fake().started.empty() ? SessionID() : fake().sessions.back().id; }
    void setActivity(SessionActivity activity) {
        std::vector<SessionInfo> list = fake().sessions;
        for (SessionInfo& info : list) info.activity = activity;
        fake().setSessions(std::move(list));
    }
    const vexo::testing::FakeSessions& fake() const { return *host->fakeSessions; }

    UUID trigger, done, unsure;
};

TEST_F(AgentStepTest, RunsOneTurnAndPassesOnTheReply) {
    UUID step = agentStep("hello", {{"model", text("haiku")}});
    UUID context = add(NodeKind::text, {{"text", text("the context")}});
    wire(context, "text", step, "context");
    RunEngine& ran = run({trigger}, {}, "Nightly");
    loop.loop.runUntilIdle();

    ASSERT_EQ(fake().started.size(), 1u);
    EXPECT_EQ(fake().started[0].prompt, "hello\n\nthe context");
    EXPECT_EQ(fake().started[0].title, "Nightly");
    EXPECT_EQ(fake().started[0].model, "haiku");
    EXPECT_EQ(fake().started[0].folder, homeFolder.string());
    EXPECT_EQ(note(step), "Started a session");

    loop.loop.advance(2s);
    EXPECT_EQ(note(step), "Working");
    fake().replies[session().rawValue] = "partial";
    loop.loop.advance(2s);
    EXPECT_EQ(ran.live().peek().at(step), "partial");

    std::string reply(500, 'r');
    fake().replies[session().rawValue] = reply;
    setActivity(SessionActivity::idle());
    loop.loop.advance(2s);
    EXPECT_EQ(state(step)->kind, Kind::done);
    EXPECT_EQ(note(step), std::string(200, 'r'));
    EXPECT_EQ(state(done)->kind, Kind::done);
    EXPECT_FALSE(ran.running());
    EXPECT_TRUE(ran.live().peek().empty());
    std::optional<RunRecord::Step> entry = recorded(step);
    EXPECT_EQ(entry->output, reply);
    EXPECT_EQ(entry->session, session().rawValue);
    EXPECT_EQ(entry->agent, "claude");
    EXPECT_EQ(entry->folder, homeFolder.string());
    EXPECT_EQ(ran.record().sessions, std::vector<std::string>{session().rawValue});
    EXPECT_TRUE(fake().stopped.empty());
}

TEST_F(AgentStepTest, AWiredUnsureOutputAsksForTheMarkerAndTakesIt) {
    struct Case {
        bool wired;
        std::string reply;
        std::string port;
        std::string note;
    };
    const Case cases[] = {
        {true, "Tried.\n**unsure: needs a person**\n\n", "unsure", "Unsure: needs a person"},
        {true, "`UNSURE:`", "unsure", "Unsure: "},
        {true, "UNSURE: first\nthen done", "done", "UNSURE: first\nthen done"},
        {false, "Tried.\nUNSURE: needs a person", "done", "Tried.\nUNSURE: needs a person"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        nodes.clear();
        edges.clear();
        fake().started.clear();
        fake().setSessions({});
        UUID step = agentStep(c.wired ? "" : "go");
        if (c.wired) wireUnsure(step);
        else unsure = add(NodeKind::all);
        run({trigger});
        loop.loop.runUntilIdle();
        ASSERT_EQ(fake().started.size(), 1u);
        EXPECT_EQ(fake().started[0].prompt, c.wired ? "\n\n" + std::string(RunEngine::unsureAsk) : "go");
        fake().replies[session().rawValue] = c.reply;
        setActivity(SessionActivity::idle());  // a turn too short for any check to see it working
        loop.loop.advance(2s);
        EXPECT_EQ(note(step), c.note);
        EXPECT_EQ(state(c.port == "unsure" ? unsure : done)->kind, Kind::done);
        EXPECT_FALSE(state(c.port == "unsure" ? done : unsure));
        EXPECT_EQ(recorded(step)->output, c.reply);
    }
}

TEST_F(AgentStepTest, AnAgentStepWithoutPromptOrUnsureWireFails) {
    UUID step = agentStep("");
    run({trigger});
    EXPECT_EQ(state(step), RunEngine::State::failed("No prompt"));
}

TEST_F(AgentStepTest, WaitingForAPersonTellsTheStoreEachTimeItBegins) {
    UUID step = agentStep("hello");
    RunEngine& ran = run({trigger});
    std::vector<std::string> told;
    ran.onWaiting = [&](const Node& node, const Runner::Started& started) {
        EXPECT_EQ(node.id, step);
        told.push_back(started.session);
    };
    loop.loop.runUntilIdle();
    setActivity(SessionActivity::blocked("permission"));
    loop.loop.advance(2s);
    loop.loop.advance(2s);
    EXPECT_EQ(state(step)->kind, Kind::waiting);
    EXPECT_EQ(note(step), "Waiting for you");
    EXPECT_EQ(told.size(), 1u);
    setActivity(SessionActivity::working());
    loop.loop.advance(2s);
    EXPECT_EQ(state(step)->kind, Kind::running);
    setActivity(SessionActivity::blocked());
    loop.loop.advance(2s);
    EXPECT_EQ(told, (std::vector<std::string>{session().rawValue, session().rawValue}));
    ran.cancel();
    EXPECT_EQ(state(step), RunEngine::State::failed("Stopped"));
    EXPECT_TRUE(fake().stopped.empty());
}

TEST_F(AgentStepTest, ASessionThatNeverShowsFailsAfterItsLimitUnlessItAsksForTrust) {
    UUID step = agentStep("hello");
    run({trigger});
    loop.loop.runUntilIdle();
    fake().setSessions({});  // the host never lists it
    loop.loop.advance(178s);
    EXPECT_EQ(state(step)->kind, Kind::running);
    loop.loop.advance(4s);
    EXPECT_EQ(state(step), RunEngine::State::failed("Its session didn't start"));

    nodes.clear();
    edges.clear();
    UUID trusting = agentStep("hello");
    run({trigger});
    loop.loop.runUntilIdle();
    fake().screens[session().rawValue] = "Is this a project you created or one you trust?\n\u276F 1. Yes, I trust this folder\n";
    setActivity(SessionActivity::blocked("trust"));
    // The answer asked for at the start found the agent working; the checks at 2 s and 4 s come
    // within 5 s of it and ask nothing, the one at 6 s answers.
    loop.loop.advance(4s);
    EXPECT_TRUE(fake().pressed.empty());
    loop.loop.advance(2s);
    EXPECT_EQ(fake().pressed.size(), 1u);
    loop.loop.advance(200s);
    EXPECT_EQ(state(trusting)->kind, Kind::running);
    EXPECT_GT(fake().pressed.size(), 1u);
    EXPECT_FALSE(logged("trust").empty());
}

TEST_F(AgentStepTest, TheTrustQuestionIsAnsweredOnceWhileTheScreenIsSlowToCome) {
    agentStep("hello");
    run({trigger});
    loop.loop.runUntilIdle();
    fake().screens[session().rawValue] = "Is this a project you created or one you trust?\n\u276F 1. Yes, I trust this folder\n";
    fake().screenTakes = 12s;  // a core too busy to show the screen for a while
    setActivity(SessionActivity::blocked("trust"));
    // The check at 6 s asks for the screen and answers at 18 s; the checks in between and just
    // after see the question still on the screen and must not queue answers of their own.
    loop.loop.advance(31s);
    EXPECT_EQ(fake().pressed.size(), 1u);
    // The check at 24 s, 5 s after the answer, asks again.
    loop.loop.advance(6s);
    EXPECT_EQ(fake().pressed.size(), 2u);
}

TEST_F(AgentStepTest, AStartTheHostRefusesFailsTheStepWithItsMessage) {
    fake().failNext("start", SessionError::failed("No terminal could be made."));
    UUID step = agentStep("hello", {{"agent", text("codex")}});
    run({trigger});
    loop.loop.runUntilIdle();
    EXPECT_EQ(state(step), RunEngine::State::failed("No terminal could be made."));
    EXPECT_EQ(fake().started[0].agent, "codex");
    EXPECT_FALSE(fake().started[0].model);
}

}  // namespace
}  // namespace vexo::clockwork
