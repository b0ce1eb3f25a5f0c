// The sessions service's defaults and the scope's session members.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A host's sessions service that implements only the requirements without a default.
class BareSessions : public SessionsAccess {
public:
    std::vector<SessionInfo> all() override { return {}; }
    std::optional<SessionInfo> session(const SessionID&) override { return std::nullopt; }
    // The callback is discarded, so it is not called. The returned function does nothing but can
    // still be called to end the observation.
    Off observe(std::function<void(const std::vector<SessionInfo>&)>) override {
        return [] {};
    }
    SessionLaunch launch(const AgentStart&) override { return {}; }
    SessionLaunch shell(const std::optional<std::string>&, const std::optional<SessionID>&) override { return {}; }
    // co_return is what makes this a coroutine, though it has nothing to wait for. Parameters
    // taken by value are kept in the coroutine's frame, so they outlast the caller's arguments.
    rt::Task<SessionID> start(AgentStart) override { co_return SessionID(); }
    rt::Task<void> send(SessionID, std::string) override { co_return; }
    void stop(const SessionID&) override {}
    void open(const AgentStart&) override {}
    bool show(const SessionID&) override { return false; }
    void setTitle(const std::string&, const SessionID&) override {}
    std::vector<AgentInfo> agents() override { return {}; }
    Off observeAgents(std::function<void(const std::vector<AgentInfo>&)>) override {
        return [] {};
    }
    rt::Task<std::optional<std::string>> lastReply(std::string, SessionID, std::string) override {
        co_return std::nullopt;
    }
    rt::Task<std::vector<AgentThread>> threads(Date, std::int64_t) override { co_return std::vector<AgentThread>(); }
    std::vector<URL> threadRoots() override { return {}; }
    bool threadsChanged(const std::vector<std::string>&) override { return false; }
    rt::Task<bool> rename(std::string, SessionID, std::string) override { co_return false; }
    rt::Task<bool> remove(std::string, SessionID) override { co_return false; }
};

// The defaults differ in kind: reading a screen quietly answers nothing, while the three
// operations that act on a session fail with an error.
TEST(SessionsAccess, TerminalRequirementsDefaultToUnavailable) {
    testing::FakeHost::Fixture fixture;
    BareSessions sessions;
    EXPECT_EQ(rt::runToCompletionForTesting(fixture.loop, sessions.screen("s1")), std::nullopt);

    // The task is made before the try block is entered, so the error has to come from running it,
    // not from the call that created it. If it finishes normally, ADD_FAILURE records that.
    auto expectUnavailable = [&](rt::Task<void> task) {
        try {
            rt::runToCompletionForTesting(fixture.loop, std::move(task));
            ADD_FAILURE() << "did not fail";
        } catch (const SessionError& error) {
            EXPECT_EQ(error, SessionError::unavailable());
            EXPECT_STREQ(error.what(), "Sessions aren't available: VEXO Engine isn't running.");
        }
    };
    expectUnavailable(sessions.keys("s1", {"enter"}));
    expectUnavailable(sessions.sendForcing("s1", "yes"));
    expectUnavailable(sessions.interrupt("s1"));
}

TEST(SessionsAccess, ScopeObservationsEndWithTheScope) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto scope = host->makeScope("chat");
    std::vector<std::size_t> seen;
    std::vector<std::size_t> agentCounts;
    scope->onSessionsChange([&](const std::vector<SessionInfo>& list) { seen.push_back(list.size()); });
    scope->onAgentsChange([&](const std::vector<AgentInfo>& list) { agentCounts.push_back(list.size()); });

    // Each callback gets the whole new list, so one session records 1 and two agents record 2.
    host->fakeSessions->setSessions({SessionInfo{"s1", "claude", "/w", std::nullopt, SessionActivity::working()}});
    host->fakeSessions->setAgents({AgentInfo{"claude", "Claude Code"}, AgentInfo{"codex", "Codex"}});
    scope->dispose();
    // Had the observations survived disposal, these empty lists would each have appended a 0.
    host->fakeSessions->setSessions({});
    host->fakeSessions->setAgents({});
    // Holding just this one entry also shows that subscribing didn't deliver the current list by
    // itself.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1}));
    EXPECT_EQ(agentCounts, (std::vector<std::size_t>{2}));

    // On a disposed scope the observation is made and ended at once.
    scope->onSessionsChange([&](const std::vector<SessionInfo>&) { seen.push_back(99); });
    // Both sides are checked: the service has no observer left and the scope counts nothing as
    // live.
    EXPECT_EQ(host->fakeSessions->observerCount(), 0u);
    EXPECT_EQ(scope->liveCount(), 0);
}

TEST(SessionsAccess, AgentProviderIsQualifiedAndDroppedOnADisposedScope) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto scope = host->makeScope("wingman");
    scope->agentProvider("copilot", "Copilot", [](const AgentRequest&) { return AgentProgram{"copilot", {}}; },
                         nullptr, nullptr, std::nullopt, nullptr);
    // The host files the provider under the scope's name, a dot and the given id, while its name
    // field stays unprefixed. The pointer is null for another kind of contribution, hence the
    // ASSERT before it is used.
    const auto* provider = host->registration("wingman.copilot")->contribution.as<Contribution::AgentProvider>();
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->name, "copilot");

    scope->dispose();
    // Counted after disposal, so whatever disposal itself does to the registrations can't affect
    // the comparison. It measures the late call alone.
    std::size_t registered = host->registrations.size();
    scope->agentProvider("late", "Late", nullptr, nullptr, nullptr, std::nullopt, nullptr);
    EXPECT_EQ(host->registrations.size(), registered);
    EXPECT_EQ(scope->liveCount(), 0);
}

}  // namespace
}  // namespace vexo
