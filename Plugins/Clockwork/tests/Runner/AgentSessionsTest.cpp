// Agent sessions as the automations reach them: Claude Code's defaults when starting, the keys that
// answer the folder-trust question and when they are pressed, the phases of a watched turn, the
// option titles, and showing or reopening a session.

#include "tests/RunnerFixture.h"

#include "Sessions/AgentOptions.h"
#include "Sessions/AgentSessions.h"
#include "Sessions/TurnWatch.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;

class AgentSessionsTest : public testing::RunnerFixture {
protected:
    AgentSessions sessions{scope};

    template <class T>
    std::optional<T> finish(rt::Task<T> task) {
        std::optional<T> result;
        auto keep = [](rt::Task<T> awaited, std::optional<T>* into) -> rt::Task<void> { *into = co_await std::move(awaited); };
        rt::spawn(loop.loop, keep(std::move(task), &result));
        loop.loop.runUntilIdle();
        return result;
    }
    vexo::testing::FakeSessions& fake() { return *host->fakeSessions; }
};

constexpr std::string_view question = "Is this a project you created or one you trust";

TEST_F(AgentSessionsTest, StartingClaudeCodeFillsInItsModelAndEffortDefaults) {
    struct Case {
        std::string agent;
        std::optional<std::string> model;  // the core setting "vexo.chat.model"
        AgentSessions::Start start;
        std::optional<std::string> sentModel, sentEffort, sentPermission;
    };
    const Case cases[] = {
        {"claude", std::nullopt, {}, "opus", "medium", std::nullopt},
        {"claude", "sonnet", {}, "sonnet", "medium", std::nullopt},
        {"claude", "", {}, "opus", "medium", std::nullopt},
        {"", std::nullopt, {}, "opus", "medium", std::nullopt},
        {"codex", std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt},
        {"claude", std::nullopt, {.model = "", .effort = "", .permission = ""}, "opus", "medium", std::nullopt},
        {"codex", std::nullopt, {.model = "o3", .effort = "high", .permission = "plan"}, "o3", "high", "plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent + " " + c.model.value_or("-"));
        if (c.model) host->settings[{"vexo", "chat.model"}] = SettingValue::string(*c.model);
        else host->settings.erase({"vexo", "chat.model"});
        AgentSessions::Start start = c.start;
        start.agent = c.agent;
        start.folder = "/srv/app";
        start.prompt = "hello";
        start.title = "Nightly";
        ASSERT_TRUE(finish(sessions.start(start)));
        const AgentStart& sent = fake().started.back();
        EXPECT_EQ(sent.agent, c.agent);
        EXPECT_FALSE(sent.thread);
        EXPECT_EQ(sent.model, c.sentModel);
        EXPECT_EQ(sent.effort, c.sentEffort);
        EXPECT_EQ(sent.permissionMode, c.sentPermission);
        EXPECT_EQ(sent.prompt, "hello");
        EXPECT_EQ(sent.title, "Nightly");
    }
}

TEST_F(AgentSessionsTest, TrustKeysMoveTheCursorToTheTrustOption) {
    auto screen = [](std::vector<std::string> lines) {
        std::string text = std::string(question) + "?\n";
        for (const std::string& line : lines) text += line + "\n";
        return text;
    };
    using Keys = std::optional<std::vector<std::string>>;
    EXPECT_EQ(AgentSessions::trustKeys(screen({" \u276F 1. Yes, I trust this folder", "   2. No, exit"})),
              Keys({"enter"}));
    EXPECT_EQ(AgentSessions::trustKeys(screen({"\t\u276F 2. No, exit", "   3. Other", "   1. Yes, I trust this folder"})),
              Keys({"down", "down", "enter"}));
    EXPECT_EQ(AgentSessions::trustKeys(screen({"\u276F 2. No", "", "", "", "", "", "   1. Yes, I trust this folder"})),
              Keys({"enter"}));
    EXPECT_EQ(AgentSessions::trustKeys(screen({"\u276F 1. Yes", "   2. No"})), std::nullopt);
    EXPECT_EQ(AgentSessions::trustKeys("\u276F 1. Yes, I trust this folder"), std::nullopt);
}

TEST_F(AgentSessionsTest, TheTrustAnswerPressesKeysOnlyWhileTheHostReportsTheQuestion) {
    std::string screen = std::string(question) + "\n \u276F 1. Yes, I trust this folder\n   2. No, exit\n";
    fake().screens["s1"] = screen;

    EXPECT_EQ(finish(sessions.answerTrust("s1", 0)), false);
    EXPECT_TRUE(fake().calls.empty());

    // Printed text that looks like the question while the agent works presses nothing.
    fake().setSessions({SessionInfo{"s1", "claude", "/srv/app", "t", SessionActivity::working()}});
    EXPECT_EQ(finish(sessions.answerTrust("s1")), false);
    EXPECT_TRUE(fake().pressed.empty());

    // Blocked on another prompt: it waits, looking once a second, and gives up.
    fake().setSessions({SessionInfo{"s1", "claude", "/srv/app", "t", SessionActivity::blocked("permission")}});
    std::optional<bool> gaveUp;
    rt::spawn(loop.loop, [](AgentSessions s, std::optional<bool>* into) -> rt::Task<void> {
        *into = co_await s.answerTrust("s1", 3);
    }(sessions, &gaveUp));
    loop.loop.advance(5s);
    EXPECT_EQ(gaveUp, false);
    EXPECT_TRUE(fake().pressed.empty());

    fake().setSessions({SessionInfo{"s1", "claude", "/srv/app", "t", SessionActivity::blocked("trust")}});
    EXPECT_EQ(finish(sessions.answerTrust("s1")), true);
    ASSERT_EQ(fake().pressed.size(), 1u);
    EXPECT_EQ(fake().pressed[0].second, std::vector<std::string>{"enter"});
    EXPECT_EQ(logged("trust"), std::vector<std::string>{"s1"});
}

TEST_F(AgentSessionsTest, ATurnsPhaseFollowsTheSessionsActivity) {
    using Phase = TurnWatch::Phase;
    using A = std::optional<SessionActivity>;
    struct Case {
        std::vector<A> readings;
        Phase phase;
    };
    const Case cases[] = {
        {{std::nullopt}, Phase::sent},
        {{SessionActivity::idle()}, Phase::sent},
        {{SessionActivity::idle(), std::nullopt}, Phase::ended},
        {{SessionActivity::working(), SessionActivity::idle()}, Phase::ended},
        {{SessionActivity::working(), std::nullopt}, Phase::ended},
        {{SessionActivity::blocked()}, Phase::waiting},
        {{SessionActivity::working(), SessionActivity::blocked("trust")}, Phase::waiting},
        {{SessionActivity::blocked(), SessionActivity::working()}, Phase::working},
        {{SessionActivity::ended(), SessionActivity::working()}, Phase::ended},
    };
    for (const Case& c : cases) {
        TurnWatch watch = TurnWatch::make("s1", "claude", "/srv/app");
        for (const A& reading : c.readings) watch.observe(reading);
        EXPECT_EQ(watch.phase, c.phase) << c.readings.size();
    }
    TurnWatch watch = TurnWatch::make("s1", "claude", "/srv/app");
    loop.clock->setWall(loop.clock->wallNow() + 24h);  // a wall clock set forward ages nothing
    loop.loop.advance(3s);
    EXPECT_DOUBLE_EQ(watch.age(), 3.0);
}

TEST_F(AgentSessionsTest, OptionTitlesAndShowingASession) {
    EXPECT_EQ(AgentOptions::title(AgentOptions::efforts(), "max"), "Max");
    EXPECT_EQ(AgentOptions::title(AgentOptions::models(), "gpt"), "gpt");
    EXPECT_EQ(AgentOptions::title(AgentOptions::permissions(), ""), "Full access");

    fake().showAnswer = false;
    sessions.show("s1", std::nullopt, std::nullopt);
    EXPECT_TRUE(fake().opened.empty());
    sessions.show("s1", std::nullopt, "/srv/app");
    ASSERT_EQ(fake().opened.size(), 1u);
    EXPECT_EQ(fake().opened[0], (AgentStart{"claude", SessionID("s1"), "/srv/app"}));
}

}  // namespace
}  // namespace vexo::clockwork
