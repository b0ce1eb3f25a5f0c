// The scope's services on the manual clock: repeating timers, wall-clock alarms, tasks and
// notification observers stop with their scope; logging, the application's settings, URLs and
// sounds.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"

#include "Runtime/Sleep.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vexo {
namespace {

using namespace std::chrono_literals;

// Checks the services a scope offers on a clock and loop that move only when a test moves them.
// Timers, alarms, tasks and observers are started through the scope, time is advanced or the wall
// clock is set, and counters show what ran. Disposing the scope must stop all of them, and
// starting one afterwards must have no effect. The remaining tests follow logging, settings, URLs
// and sounds through to the fake host's records.
class ScopeServices : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    // Made from the host, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::shared_ptr<PluginScope> scope = host->makeScope("clock");

    // Read anew on every call, so it follows both advances and a wall clock that was set.
    Date now() const { return fixture.clock->wallNow(); }
};

TEST_F(ScopeServices, IntervalFiresUntilTheScopeIsDisposed) {
    int fired = 0;
    scope->interval(1.0, 0.1, [&] { ++fired; });
    fixture.loop.advance(999ms);
    EXPECT_EQ(fired, 0);
    // Together with the 999 ms before, this reaches 3000 ms, so the timer has fired at 1000, 2000
    // and 3000.
    fixture.loop.advance(2001ms);
    EXPECT_EQ(fired, 3);
    scope->dispose();
    fixture.loop.advance(10s);
    EXPECT_EQ(fired, 3);

    int late = 0;
    scope->interval(1.0, 0, [&] { ++late; });
    fixture.loop.advance(10s);
    EXPECT_EQ(late, 0);
}

TEST_F(ScopeServices, AlarmInThePastFiresDuringTheCallOnce) {
    int fired = 0;
    scope->at(now() - 1s, [&] { ++fired; });
    // Checked before the loop gets a turn: a date already past fires inside the call itself.
    EXPECT_EQ(fired, 1);
    fixture.loop.advance(1h);
    EXPECT_EQ(fired, 1);
}

TEST_F(ScopeServices, AlarmFiresOnceAtItsDate) {
    int fired = 0;
    scope->at(now() + 60s, [&] { ++fired; });
    fixture.loop.advance(59s);
    EXPECT_EQ(fired, 0);
    // Reaches 60 seconds exactly; the alarm is due at its date, not after it.
    fixture.loop.advance(1s);
    EXPECT_EQ(fired, 1);
    fixture.loop.advance(1h);
    EXPECT_EQ(fired, 1);
}

TEST_F(ScopeServices, AlarmFiresWhenTheWallClockIsSetPastItsDate) {
    int fired = 0;
    scope->at(now() + 1h, [&] { ++fired; });
    fixture.clock->setWall(now() + 2h);
    // Setting the wall clock runs nothing by itself; the loop needs a turn to notice that the date
    // has passed.
    fixture.loop.runUntilIdle();
    EXPECT_EQ(fired, 1);
}

TEST_F(ScopeServices, ClockChangesAreToldUntilTheScopeIsDisposed) {
    int told = 0;
    scope->onClockChange([&] { ++told; });
    // Time passing normally is no clock change; only the setting that follows is told, hence 1.
    fixture.loop.advance(1h);
    fixture.clock->setWall(now() - 1h);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(told, 1);
    scope->dispose();
    fixture.clock->setWall(now() + 1h);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(told, 1);
}

TEST_F(ScopeServices, AlarmOfADisposedScopeNeverFires) {
    int fired = 0;
    scope->at(now() + 60s, [&] { ++fired; });
    scope->dispose();
    fixture.loop.advance(2min);
    // On a live scope a past date fires during the call; on a disposed one even that is dropped.
    scope->at(now() - 1s, [&] { ++fired; });
    fixture.loop.advance(1min);
    EXPECT_EQ(fired, 0);
}

TEST_F(ScopeServices, DisposingCancelsARunningTask) {
    std::vector<std::string> steps;
    scope->task([&]() -> rt::Task<void> {
        steps.push_back("start");
        co_await rt::sleep(fixture.loop, 10s);
        steps.push_back("after sleep");
    });
    fixture.loop.runUntilIdle();
    EXPECT_EQ(steps, std::vector<std::string>{"start"});
    scope->dispose();
    // Goes well past the 10 seconds of the sleep, so a task that was still alive would have
    // recorded its second step.
    fixture.loop.advance(20s);
    EXPECT_EQ(steps, std::vector<std::string>{"start"});
    // Cancellation is not a failure and leaves no log line.
    EXPECT_TRUE(host->logLines.empty());
}

TEST_F(ScopeServices, TaskOfADisposedScopeNeverRuns) {
    scope->dispose();
    bool ran = false;
    scope->task([&]() -> rt::Task<void> {
        ran = true;
        co_return;
    });
    fixture.loop.advance(1s);
    EXPECT_FALSE(ran);
}

TEST_F(ScopeServices, TaskFailuresAreLogged) {
    scope->task([]() -> rt::Task<void> {
        throw std::runtime_error("disk full");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being carried by the task.
        co_return;
    });
    fixture.loop.runUntilIdle();
    ASSERT_EQ(host->logLines.size(), 1u);
    EXPECT_EQ(host->logLines[0].plugin, "clock");
    EXPECT_EQ(host->logLines[0].event, "task.failed");
    EXPECT_EQ(host->logLines[0].message, "disk full");
}

TEST_F(ScopeServices, NotificationObserversFollowNameAndSenderUntilDisposed) {
    auto center = std::make_shared<NotificationCenter>();
    int sender = 0, other = 0;
    std::vector<const void*> any, fromSender;
    // A null sender matches every sender; the next observer hears only the one whose address it
    // names.
    scope->on("didWake", center, nullptr, [&](const Notification& n) { any.push_back(n.object); });
    scope->on("didWake", center, &sender, [&](const Notification& n) { fromSender.push_back(n.object); });

    center->post({"didWake", &sender});
    center->post({"didWake", &other});
    center->post({"willSleep", &sender});
    scope->dispose();
    center->post({"didWake", &sender});

    EXPECT_EQ(any, (std::vector<const void*>{&sender, &other}));
    EXPECT_EQ(fromSender, std::vector<const void*>{&sender});
}

TEST_F(ScopeServices, PassesThroughToTheHost) {
    scope->log("feed.items", "3 new");
    ASSERT_EQ(host->logLines.size(), 1u);
    EXPECT_EQ(host->logLines[0].plugin, "clock");
    EXPECT_EQ(host->logLines[0].event, "feed.items");

    host->settings[{"vexo", "chat.effort"}] = "high";
    // The key is split at its first dot: "vexo" selects the application's settings and
    // "chat.effort" is looked up there.
    EXPECT_EQ(scope->coreSetting("vexo.chat.effort"), SettingValue("high"));
    host->calls.clear();
    // Without the "vexo." prefix the answer is nothing, and the host is not even asked.
    EXPECT_EQ(scope->coreSetting("chat.effort"), std::nullopt);
    EXPECT_TRUE(host->calls.empty());

    std::vector<std::string> changed;
    scope->onCoreSettingChange([&](const std::string& key) { changed.push_back(key); });
    host->changeSetting("vexo", "chat.model", "opus");
    // A change outside the application's settings is not told, though its key is the same.
    host->changeSetting("chat", "chat.model", "other");
    EXPECT_EQ(changed, std::vector<std::string>{"vexo.chat.model"});

    auto chat = host->makeScope("chat");
    EXPECT_EQ(chat->url("tab/1").string(), "vexo://chat/tab/1");
    host->scheme = "vexo-dev";
    // The scheme is taken from the host on each call, so the same scope now gives another one. The
    // blank is kept unescaped.
    EXPECT_EQ(chat->url("a b").string(), "vexo-dev://chat/a b");

    chat->showSettings();
    chat->refreshAppearance();
    EXPECT_EQ(host->settingsShown, std::vector<std::string>{"chat"});
    EXPECT_EQ(host->appearanceRefreshes, 1);

    scope->dispose();
    EXPECT_EQ(host->settingsObserverCount("vexo"), 0u);
}

TEST_F(ScopeServices, SoundsAndRefusalsAreTheHostsAndADisposedScopeMakesNone) {
    host->playableSounds = {"complete"};
    EXPECT_TRUE(scope->playSound("complete"));
    // The host is asked about this sound too and its refusal is passed back, so both names are
    // recorded below.
    EXPECT_FALSE(scope->playSound("Glass"));
    scope->beep();
    EXPECT_EQ(host->soundsAsked, (std::vector<std::string>{"complete", "Glass"}));
    EXPECT_EQ(host->beeps, 1);
    scope->refuse("Nothing to copy");
    EXPECT_EQ(host->beeps, 2) << "a refusal beeps";
    EXPECT_EQ(host->notices, std::vector<std::string>{"Nothing to copy"}) << "and says why";

    scope->dispose();
    // False even for a playable sound, because the host is no longer asked; the counts below stay
    // at 2, 2 and 1.
    EXPECT_FALSE(scope->playSound("complete"));
    scope->beep();
    scope->refuse("Nothing to copy");
    EXPECT_EQ(host->soundsAsked.size(), 2u);
    EXPECT_EQ(host->beeps, 2);
    EXPECT_EQ(host->notices.size(), 1u);
}

}  // namespace
}  // namespace vexo
