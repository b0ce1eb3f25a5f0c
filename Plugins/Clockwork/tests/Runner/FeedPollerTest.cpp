// The feed poller on the manual clock with scripted reads and scripted runs: when steps are read,
// busy and refused steps, cursors and their settings, paging, the payload and its log lines, a
// clock set back, and pruning.

#include "tests/StoreFixture.h"

#include "Feeds/FeedPoller.h"

#include <deque>

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;

class FeedPollerTest : public testing::StoreFixture {
protected:
    struct Asked {
        std::string signature;
        std::optional<std::string> after;
        friend bool operator==(const Asked&, const Asked&) = default;
    };
    std::vector<Asked> asked;
    std::deque<FeedRead> answers;  // empty: a page of nothing
    std::shared_ptr<FeedPoller> poller;

    AutomationStore::Makers pollingMakers() {
        AutomationStore::Makers makers = this->makers();
        makers.feeds = [this](std::shared_ptr<PluginScope> scope, std::weak_ptr<AutomationStore> store) {
            poller = FeedPoller::make(std::move(scope), std::move(store),
                                      [this](FeedSource source, std::optional<std::string> after) -> rt::Task<FeedRead> {
                                          asked.push_back({source.signature(), after});
                                          FeedRead read = FeedRead::page({}, std::nullopt);
                                          if (!answers.empty()) {
                                              read = std::move(answers.front());
                                              answers.pop_front();
                                          }
                                          co_return read;
                                      });
            return poller;
        };
        return makers;
    }
    void startPolling(std::vector<Automation> automations) {
        writeAutomations(automations);
        store = AutomationStore::make(scope, pollingMakers());
        settle();
    }
    Node feedStep(std::string url, std::int64_t every = 10, std::string auth = "") {
        return testing::step(NodeKind::feed, {{"url", NodeValue::text(std::move(url))},
                                              {"auth", NodeValue::text(std::move(auth))},
                                              {"every", NodeValue::number(every)}});
    }
    static JSON item(int n) { return JSON::object({{"n", JSON(static_cast<std::int64_t>(n))}, {"path", JSON(std::string("a/b"))}}); }
    std::map<std::string, std::string> storedCursors() {
        auto found = host->storage.find({"automations", "cursors"});
        if (found == host->storage.end()) return {};
        return decodeJSON<std::map<std::string, std::string>>(found->second);
    }
};

TEST_F(FeedPollerTest, AStepIsReadTwentySecondsAfterStartThenWhenItsIntervalHasPassed) {
    Node every10 = feedStep("https://example.com/feed");
    Node everyMinute = feedStep("https://example.com/often", 0);
    Automation automation = testing::automationOf({every10, everyMinute}, now());
    Automation paused = testing::automationOf({feedStep("https://example.com/paused")}, now(), "Paused");
    paused.enabled = false;
    startPolling({automation, paused});

    loop.loop.advance(19s);
    EXPECT_TRUE(asked.empty());
    loop.loop.advance(1s);
    EXPECT_EQ(asked.size(), 2u);
    // Ticks come at 60 s, 120 s ...: the once-a-minute step on each from 120 s (55 s after its
    // read), the other on the first at least 9 min 55 s after its read began, at 660 s.
    loop.loop.advance(600s - 20s);
    EXPECT_EQ(asked.size(), 2u + 9u);
    loop.loop.advance(60s);
    EXPECT_EQ(asked.size(), 2u + 10u + 1u);
    for (const Asked& each : asked) EXPECT_EQ(each.signature.find("paused"), std::string::npos);
}

TEST_F(FeedPollerTest, NewItemsFireOneRunAndTheCursorIsKeptOnlyWhenItSucceeds) {
    Node step = feedStep("https://example.com/feed");
    Automation automation = testing::automationOf({step}, now());
    startPolling({automation});
    answers.push_back(FeedRead::page({item(1), item(2)}, "c2"));
    loop.loop.advance(20s);
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0]->payloads().at(step.id), "{\"n\":1,\"path\":\"a/b\"}\n{\"n\":2,\"path\":\"a/b\"}");
    EXPECT_EQ(logged("feed.items"), std::vector<std::string>{"https://example.com/feed : 2"});

    // Still running at the next due time: busy, so not read.
    loop.loop.advance(10min);
    EXPECT_EQ(asked.size(), 1u);
    runners[0]->end(true, "broke");
    EXPECT_TRUE(storedCursors().empty());
    answers.push_back(FeedRead::page({item(1), item(2)}, "c2"));
    loop.loop.advance(1min);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].after, std::nullopt);
    runners[1]->end();
    EXPECT_EQ(storedCursors().at(step.id.toString()), "https://example.com/feed \nc2");

    loop.loop.advance(10min);
    EXPECT_EQ(asked.back().after, "c2");
}

TEST_F(FeedPollerTest, AnotherPageIsReadAtOnceOnlyWhenThePageMovedTheCursor) {
    Node step = feedStep("https://example.com/feed");
    startPolling({testing::automationOf({step}, now())});
    answers.push_back(FeedRead::page({item(1)}, "c1", true));
    answers.push_back(FeedRead::page({item(2)}, "c1", true));  // "more" without a new cursor
    loop.loop.advance(20s);
    ASSERT_EQ(runners.size(), 1u);
    runners[0]->end();
    loop.loop.runUntilIdle();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].after, "c1");
    ASSERT_EQ(runners.size(), 2u);
    runners[1]->end();
    loop.loop.runUntilIdle();
    EXPECT_EQ(asked.size(), 2u);
}

// A feed that always answers "more" with a new cursor: one read follows ten pages, each run ends
// before the next page is read, and the rest waits for the step's next due read.
TEST_F(FeedPollerTest, AnEndlessFeedIsFollowedTenPagesAtATime) {
    Node step = feedStep("https://example.com/endless");
    startPolling({testing::automationOf({step}, now())});
    for (int n = 1; n <= 30; ++n) answers.push_back(FeedRead::page({item(n)}, "c" + std::to_string(n), true));
    loop.loop.advance(20s);
    for (std::size_t run = 0; run < runners.size(); ++run) {
        runners[run]->end();
        loop.loop.runUntilIdle();
    }
    EXPECT_EQ(asked.size(), 10u);
    ASSERT_EQ(runners.size(), 10u);
    EXPECT_EQ(runners[9]->payloads().at(step.id), "{\"n\":10,\"path\":\"a/b\"}");
    EXPECT_EQ(storedCursors().at(step.id.toString()), "https://example.com/endless \nc10");
    loop.loop.advance(9min);
    EXPECT_EQ(asked.size(), 10u);
    loop.loop.advance(2min);
    ASSERT_EQ(asked.size(), 11u);
    EXPECT_EQ(asked[10].after, "c10");
}

// Items handed out again, under new cursors or within one page, run once: the next page brings
// nothing new, so nothing runs and the paging stops there.
TEST_F(FeedPollerTest, AnItemIsNeverRunTwice) {
    Node step = feedStep("https://example.com/again");
    startPolling({testing::automationOf({step}, now())});
    answers.push_back(FeedRead::page({item(1), item(2), item(1)}, "c1", true));
    answers.push_back(FeedRead::page({item(2), item(1)}, "c2", true));
    answers.push_back(FeedRead::page({item(3)}, "c3", true));
    loop.loop.advance(20s);
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0]->payloads().at(step.id), "{\"n\":1,\"path\":\"a/b\"}\n{\"n\":2,\"path\":\"a/b\"}");
    runners[0]->end();
    loop.loop.runUntilIdle();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(runners.size(), 1u);
    EXPECT_EQ(storedCursors().at(step.id.toString()), "https://example.com/again \nc2");

    // What the step has run outlives the plug-in: started again, the same items still run nothing.
    answers.clear();
    answers.push_back(FeedRead::page({item(2), item(4)}, "c4"));
    scope->dispose();
    store.reset();
    poller.reset();
    loop.loop.runUntilIdle();
    scope = host->makeScope("automations");
    store = AutomationStore::make(scope, pollingMakers());
    settle();
    loop.loop.advance(20s);
    ASSERT_EQ(runners.size(), 2u);
    EXPECT_EQ(runners[1]->payloads().at(step.id), "{\"n\":4,\"path\":\"a/b\"}");
}

TEST_F(FeedPollerTest, ARefusedStepWaitsUntilItsSettingsChange) {
    Node step = feedStep("https://user:secret@example.com/feed?token=abc&limit=5", 1, "keychain");
    Automation automation = testing::automationOf({step}, now());
    startPolling({automation});
    answers.push_back(FeedRead::refused("status 403"));
    loop.loop.advance(20s);
    EXPECT_EQ(logged("feed.refused"),
              std::vector<std::string>{"https://example.com/feed?token=\u2026&limit=\u2026 keychain: status 403"});
    loop.loop.advance(5min);
    EXPECT_EQ(asked.size(), 1u);

    automation.nodes[0].values.insert_or_assign("url", NodeValue::text("https://example.com/other"));
    store->update(automation);
    loop.loop.advance(1min);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].signature, "https://example.com/other keychain");
}

TEST_F(FeedPollerTest, ACursorBelongsToTheStepsSettings) {
    Node step = testing::step(NodeKind::github, {{"repo", NodeValue::text(" o/r ")}, {"event", NodeValue::text("issueOpened")},
                                                 {"label", NodeValue::text("")}, {"every", NodeValue::number(1)}});
    Automation automation = testing::automationOf({step}, now());
    host->storage[{"automations", "cursors"}] =
        encodeJSON(std::map<std::string, std::string>{{step.id.toString(), "github o/r issueOpened \n" + std::string(20, '7')},
                                                      {"not-a-step", "x"}});
    startPolling({automation});
    loop.loop.advance(20s);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].after, std::string(20, '7'));

    automation.nodes[0].values.insert_or_assign("label", NodeValue::text("bug"));
    store->update(automation);
    loop.loop.advance(2min);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].signature, "github o/r issueOpened bug");
    EXPECT_EQ(asked[1].after, std::nullopt);

    std::size_t stores = host->stores.size();
    poller->prune({step.id});
    EXPECT_EQ(storedCursors(), (std::map<std::string, std::string>{
                                   {step.id.toString(), "github o/r issueOpened \n" + std::string(20, '7')}}));
    poller->prune({step.id});
    EXPECT_EQ(host->stores.size(), stores + 1);
}

TEST_F(FeedPollerTest, AClockSetBackLeavesNoStepWaitingForItToCatchUp) {
    Node step = feedStep("https://example.com/feed");
    startPolling({testing::automationOf({step}, now())});
    loop.loop.advance(20s);
    ASSERT_EQ(asked.size(), 1u);
    loop.clock->setWall(now() - 24h);
    loop.loop.advance(60s);
    EXPECT_EQ(asked.size(), 2u);
    loop.loop.advance(60s);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(FeedPollerTest, AStepWithAHugeIntervalIsNeverDueAgainAndNothingOverflows) {
    Node step = feedStep("https://example.com/feed", std::numeric_limits<std::int64_t>::max());
    startPolling({testing::automationOf({step}, now())});
    loop.loop.advance(20s);
    loop.loop.advance(24h);
    EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
}  // namespace vexo::clockwork
