// The schedule alarm on the manual clock: triggers fire at their due times within 900 seconds,
// later ones are skipped, and sleep, clock changes and summer time move nothing twice.

#include "tests/StoreFixture.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;

// Tests when the store's alarm starts runs, using a wall clock and a loop the test moves by hand.
// Each automation carries a settled time, and a trigger is due when its next occurrence after that
// time has come. Up to 900 seconds late it runs, later it is only logged as skipped, and both ways
// the settled time moves on, so nothing fires twice. Advancing the loop moves both clocks, while
// setNow moves the wall clock alone, as sleep or a clock change would. Runs last until a test ends
// them, and one left going makes the next occurrence busy.
class Schedule : public testing::StoreFixture {
protected:
    // One automation, settled at `settled`, with these steps and an agent.
    Automation scheduled(std::vector<Node> steps, std::string_view settled, std::string name = "Nightly") {
        // The agent goes in last so that the triggers keep their places: nodes[0] is the first
        // trigger passed in.
        steps.push_back(testing::step(NodeKind::agent));
        return testing::automationOf(std::move(steps), at(settled), std::move(name));
    }

    std::vector<UUID> runIDs() const {
        std::vector<UUID> ids;
        // Ended runners stay in the list, so this gives every run since the list was last cleared,
        // in starting order.
        for (const auto& runner : runners) ids.push_back(runner->automation().id);
        return ids;
    }
};

TEST_F(Schedule, AnHourlyTriggerFiresOnTheHourAndSettlesThere) {
    setNow("2026-01-12T09:00:05Z");
    Automation automation = scheduled({testing::hourly(0)}, "2026-01-12T09:00:05Z");
    writeAutomations({automation});
    start();
    // From 09:00:05 this reaches 09:59:59, one second short of the hour; the next second must
    // fire.
    loop.loop.advance(60min - 6s);
    EXPECT_TRUE(runners.empty());
    loop.loop.advance(1s);
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0]->triggers(), (std::vector<UUID>{automation.nodes[0].id}));
    EXPECT_TRUE(runners[0]->request().scheduled);
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T10:00:00Z"));
    // Without ending the first run, the 11:00 occurrence would be refused as busy.
    runners[0]->end();
    loop.loop.advance(1h);
    ASSERT_EQ(runners.size(), 2u);
    EXPECT_EQ(now(), at("2026-01-12T11:00:00Z"));
    EXPECT_EQ(logged("run").size(), 2u);
}

TEST_F(Schedule, TriggersFireUpToNineHundredSecondsLate) {
    setNow("2026-01-12T10:15:00Z");
    // At 10:15:00, an occurrence at 10:00:01 is 899 seconds late, the hourly one at 10:00:00 is
    // 900 and the one at 09:59:59 is 901. The limit itself still runs.
    Automation late899 = scheduled({testing::once(at("2026-01-12T10:00:01Z"))}, "2026-01-12T09:00:00Z", "899");
    Automation late900 = scheduled({testing::hourly(0)}, "2026-01-12T09:00:05Z", "900");
    Automation late901 = scheduled({testing::once(at("2026-01-12T09:59:59Z"))}, "2026-01-12T09:00:00Z", "901");
    writeAutomations({late899, late900, late901});
    start();
    EXPECT_EQ(runIDs(), (std::vector<UUID>{late899.id, late900.id}));
    EXPECT_EQ(logged("skip"), (std::vector<std::string>{late901.id.toString() + " 901, 901s late"}));
    // The skipped automation settles as well, otherwise it would be due again at the next wake-up.
    for (const Automation& automation : store->list().peek()) EXPECT_EQ(automation.settled, now()) << automation.name;
    EXPECT_FALSE(store->automation(late901.id)->due());
}

TEST_F(Schedule, TriggersDueTogetherStartOneRunAndLateOnesStayOut) {
    // Weekly times are minutes after midnight: 600 is 10:00, the same moment as the hourly
    // trigger, and 615 below is 10:15.
    Automation together = scheduled({testing::hourly(0), testing::weekly(600, {1, 2, 3, 4, 5, 6, 7})}, "2026-01-12T09:30:00Z");
    Automation mixed = scheduled({testing::hourly(0), testing::weekly(615, {1, 2, 3, 4, 5, 6, 7})}, "2026-01-12T09:30:00Z");
    setNow("2026-01-12T10:00:00Z");
    writeAutomations({together});
    start();
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0]->triggers(), (std::vector<UUID>{together.nodes[0].id, together.nodes[1].id}));

    // An hourly trigger 20 minutes late and a weekly one 5 minutes late: the weekly one alone.
    scope->dispose();
    runners.clear();
    scope = host->makeScope("automations");
    setNow("2026-01-12T10:20:00Z");
    writeAutomations({mixed});
    start();
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0]->triggers(), (std::vector<UUID>{mixed.nodes[1].id}));
    // The hourly trigger is 1200 seconds late, past the limit, but the automation did run, so no
    // skip is logged.
    EXPECT_TRUE(logged("skip").empty());
}

TEST_F(Schedule, AutomationsDueAtOneWakeUpSettleTogetherAndRunInListOrder) {
    setNow("2026-01-12T09:30:00Z");
    Automation first = scheduled({testing::hourly(0)}, "2026-01-12T09:30:00Z", "first");
    // Day 2 is Monday, since days count from Sunday as 1, and 12 January 2026 is a Monday.
    Automation second = scheduled({testing::weekly(600, {2})}, "2026-01-12T09:30:00Z", "second");
    writeAutomations({first, second});
    start();
    // With the starting file deleted, finding it again proves the wake-up itself wrote it.
    std::filesystem::remove(data / "automations.json");
    loop.loop.advance(30min);
    EXPECT_EQ(runIDs(), (std::vector<UUID>{first.id, second.id}));
    // What fired is on disk before its run starts, so a process killed during the run repeats none.
    ASSERT_TRUE(std::filesystem::exists(data / "automations.json"));
    for (const Automation& saved : savedAutomations()) EXPECT_EQ(saved.settled, at("2026-01-12T10:00:00Z"));
}

TEST_F(Schedule, AOnceLongPastIsSkippedOnceAndNeverDueAgain) {
    setNow("2026-01-12T12:00:00Z");
    writeAutomations({scheduled({testing::once(at("2026-01-12T11:00:00Z"))}, "2026-01-12T09:00:00Z")});
    start();
    // The skip happened at start, one hour after the due time. Two more days must add neither a
    // run nor a second skip line.
    loop.loop.advance(48h);
    EXPECT_TRUE(runners.empty());
    EXPECT_EQ(logged("skip").size(), 1u);
    EXPECT_TRUE(logged("skip")[0].ends_with(", 3600s late"));
}

TEST_F(Schedule, PausedAutomationsArmNothingAndResumingFiresNothingPast) {
    setNow("2026-01-12T09:30:00Z");
    Automation paused = scheduled({testing::hourly(0)}, "2026-01-12T09:30:00Z");
    paused.enabled = false;
    writeAutomations({paused});
    start();
    // The clock goes from 09:30 to 12:30 and passes three full hours while the automation is
    // paused.
    loop.loop.advance(3h);
    EXPECT_TRUE(runners.empty());
    // Resuming settles the automation at the present, 12:30, so the hours passed in the pause are
    // not due and the next run is at 13:00.
    store->setEnabled(paused.id, true);
    loop.loop.runUntilIdle();
    EXPECT_TRUE(runners.empty());
    EXPECT_EQ(store->automation(paused.id)->settled, at("2026-01-12T12:30:00Z"));
    loop.loop.advance(30min);
    EXPECT_EQ(runners.size(), 1u);
}

TEST_F(Schedule, ADueAutomationStillRunningLosesThatOccurrence) {
    setNow("2026-01-12T09:30:00Z");
    Automation automation = scheduled({testing::hourly(0)}, "2026-01-12T09:30:00Z");
    writeAutomations({automation});
    start();
    loop.loop.advance(30min);
    ASSERT_EQ(runners.size(), 1u);
    // The 11:00 occurrence meets the 10:00 run still going. It is refused but settled all the
    // same, so ending the run does not make up for it and the next start is at 12:00.
    loop.loop.advance(1h);
    EXPECT_EQ(runners.size(), 1u);
    EXPECT_EQ(logged("busy"), (std::vector<std::string>{automation.id.toString() + " scheduled: true"}));
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T11:00:00Z"));
    runners[0]->end();
    loop.loop.advance(1h);
    EXPECT_EQ(runners.size(), 2u);
}

TEST_F(Schedule, AWallClockThatMovesOnInSleepFiresOnce) {
    setNow("2026-01-12T09:30:00Z");
    writeAutomations({scheduled({testing::hourly(0)}, "2026-01-12T09:30:00Z")});
    start();
    // The 10:00 occurrence is now 600 seconds late, still within the limit, so it runs at once
    // without the loop being advanced.
    setNow("2026-01-12T10:10:00Z");  // the monotonic clock stood still
    loop.loop.runUntilIdle();
    EXPECT_EQ(runners.size(), 1u);
    loop.loop.runUntilIdle();
    EXPECT_EQ(runners.size(), 1u);
}

TEST_F(Schedule, ALongSleepSkipsTheLateOccurrenceAndWakesOnTheNextHour) {
    setNow("2026-01-12T09:00:05Z");
    Automation automation = scheduled({testing::hourly(0)}, "2026-01-12T09:00:05Z");
    writeAutomations({automation});
    start();
    setNow("2026-01-12T12:10:00Z");
    loop.loop.runUntilIdle();
    EXPECT_TRUE(runners.empty());
    // Lateness counts from the first occurrence after settling, 10:00, which makes 2 hours 10
    // minutes or 7800 seconds at 12:10. The 12:00 occurrence, only 600 seconds past, does not run
    // in its place.
    EXPECT_EQ(logged("skip"), (std::vector<std::string>{automation.id.toString() + " Nightly, 7800s late"}));
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T12:10:00Z"));
    loop.loop.advance(50min - 1s);
    EXPECT_TRUE(runners.empty());
    loop.loop.advance(1s);
    EXPECT_EQ(runners.size(), 1u);
}

TEST_F(Schedule, AClockSetBackAnHourRepeatsNothing) {
    setNow("2026-01-12T09:30:00Z");
    writeAutomations({scheduled({testing::hourly(0)}, "2026-01-12T09:30:00Z")});
    start();
    loop.loop.advance(30min);
    ASSERT_EQ(runners.size(), 1u);
    // Ending the run matters here: a repeated 10:00 would then show as a second runner instead of
    // being refused as busy.
    runners[0]->end();
    setNow("2026-01-12T09:00:30Z");
    // The clock passes 10:00 a second time, but the automation is already settled there, so the
    // next one due is 11:00.
    loop.loop.advance(90min);  // 10:30:30 again
    EXPECT_EQ(runners.size(), 1u);
    loop.loop.advance(29min + 30s);
    EXPECT_EQ(runners.size(), 2u);
    EXPECT_EQ(now(), at("2026-01-12T11:00:00Z"));
}

TEST_F(Schedule, AClockSetAYearAheadAndCorrectedRunsTheNextOccurrence) {
    setNow("2026-01-12T09:30:00Z");
    Automation automation = scheduled({testing::hourly(0)}, "2026-01-12T09:30:00Z");
    writeAutomations({automation});
    start();
    setNow("2027-01-12T09:31:00Z");
    loop.loop.runUntilIdle();
    EXPECT_TRUE(runners.empty());
    EXPECT_EQ(logged("skip").size(), 1u);
    // After a jump this large, the settled time is brought back to the corrected present. Had it
    // stayed in 2027, no hour of 2026 would come after it and nothing would run for a year.
    setNow("2026-01-12T09:32:00Z");
    loop.loop.runUntilIdle();
    EXPECT_EQ(store->automation(automation.id)->settled, at("2026-01-12T09:32:00Z"));
    loop.loop.advance(28min);
    EXPECT_EQ(runners.size(), 1u);
    EXPECT_EQ(now(), at("2026-01-12T10:00:00Z"));
}

TEST_F(Schedule, SkippedWallTimesFireAtTheEndOfTheGap) {
    testing::Place berlin("Europe/Berlin");
    setNow("2026-03-28T12:00:00Z");
    // Minute 150 on day 1 is Sunday 02:30, a time Berlin does not have on 29 March 2026, when
    // clocks go from 02:00 to 03:00. The trigger fires at 01:00 UTC, the moment the gap ends, and
    // not half an hour later.
    Automation automation = scheduled({testing::weekly(150, {1})}, "2026-03-28T12:00:00Z");
    writeAutomations({automation});
    start();
    loop.loop.advance(at("2026-03-29T01:00:00Z") - now() - 1s);
    EXPECT_TRUE(runners.empty());
    loop.loop.advance(1s);
    EXPECT_EQ(runners.size(), 1u);  // 03:00 CEST
}

}  // namespace
}  // namespace vexo::clockwork
