// The timer plug-in in a fake host: restoring from the hand-off or the store, what it registers,
// its commands, the wake, the sound setting and disposal.

#include "TimerPlugin.h"

#include "Kit/Contributions.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Testing/FakeHost.h"

#include "UI/Driver.h"
#include "UI/Services/Dialogs.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vexo::hourglass {
namespace {

using namespace std::chrono_literals;
using vexo::testing::FakeHost;

// Runs the whole plug-in against a FakeHost. activate() makes a scope, with or without handed-off
// data, and gives it to a new TimerPlugin; tests then act through the registered commands and look
// at the model, the host's storage and the sounds it was asked for. Time moves through the
// fixture's clock and loop. What a test puts into storage has to be there before activate(),
// because the restore happens then.
Data handedData(const std::string& text) { return Data(text.begin(), text.end()); }

class TimerPluginTest : public ::testing::Test {
protected:
    // Other sound names count as unknown and end in a beep.
    TimerPluginTest() { host->playableSounds = {"Glass", "Ping"}; }
    ~TimerPluginTest() override {
        // A test may end without a scope. The dialogs are shared by the process, so a question
        // still open would reach the next test.
        if (scope) scope->dispose();
        ui::Dialogs::shared().withdrawAllForTesting();
    }

    // Replaces the scope and the plug-in, so a test that activates twice disposes the first scope
    // beforehand.
    void activate(std::optional<Data> handedOff = std::nullopt) {
        scope = host->makeScope("timer", std::move(handedOff));
        plugin = std::make_shared<TimerPlugin>();
        plugin->activate(scope);
    }
    std::shared_ptr<Countdown> countdown() const { return plugin->countdown(); }

    void store(const CountdownSaved& state) { host->storage[{"timer", "countdown"}] = encodeJSON(state); }
    // Nothing under the key gives nullopt, while a stored value that cannot be decoded throws.
    std::optional<CountdownSaved> stored() const {
        auto found = host->storage.find({"timer", "countdown"});
        if (found == host->storage.end()) return std::nullopt;
        return decodeJSON<CountdownSaved>(found->second);
    }
    template <class Payload>
    const Payload& registered(const std::string& id) {
        const FakeHost::Registration* registration = host->registration(id);
        // Names the id in the failure instead of following a null pointer; std::get likewise
        // throws if the payload is of another kind.
        if (!registration) throw std::runtime_error("not registered: " + id);
        return std::get<Payload>(registration->contribution.payload);
    }
    void command(const std::string& id) { registered<Contribution::Command>("timer." + id).run(); }
    base::Date now() const { return fixture.clock->wallNow(); }

    // Declared first, so the clock and loop exist before the host and the plug-in and are
    // destroyed after these members.
    FakeHost::Fixture fixture;
    std::shared_ptr<FakeHost> host = FakeHost::make();
    std::shared_ptr<PluginScope> scope;
    std::shared_ptr<TimerPlugin> plugin;
};

TEST_F(TimerPluginTest, RegistersTheWidgetTheTabItsBadgeAndFiveCommandsInOrder) {
    activate();
    std::vector<std::string> ids;
    for (const FakeHost::Registration* each : host->active()) ids.push_back(each->contribution.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"timer.widget", "timer.panel", "timer.remaining", "timer.start",
                                             "timer.pauseResume", "timer.addFive", "timer.cancel", "timer.open"}));
    const auto& widget = registered<Contribution::ToolbarItem>("timer.widget");
    EXPECT_EQ(widget.label, "Timer");
    EXPECT_EQ(widget.order, 0);
    const auto& panel = registered<Contribution::TabType>("timer.panel");
    EXPECT_EQ(panel.title, "Timer");
    EXPECT_EQ(panel.symbol, "timer");
    EXPECT_TRUE(panel.showsInNewTab);
    EXPECT_FALSE(panel.showsThreads);
    EXPECT_EQ(registered<Contribution::Command>("timer.start").title, "Start Timer\u2026");
    EXPECT_EQ(registered<Contribution::Command>("timer.pauseResume").title, "Pause or Resume Timer");
    EXPECT_EQ(registered<Contribution::Command>("timer.addFive").title, "Add 5 Minutes to Timer");
    EXPECT_EQ(registered<Contribution::Command>("timer.cancel").title, "Cancel Timer");
    EXPECT_EQ(registered<Contribution::Command>("timer.open").title, "Show Timer");

    const auto& decoration = registered<Contribution::TabDecoration>("timer.remaining");
    // The tab's exact type decides: a tab titled "Timer" with the type "timer.other" gets no
    // badge.
    EXPECT_TRUE(decoration.decorate(TabInfo{UUID::random(), "timer.panel", "Timer"}));
    EXPECT_FALSE(decoration.decorate(TabInfo{UUID::random(), "notes.panel", "Notes"}));
    EXPECT_FALSE(decoration.decorate(TabInfo{UUID::random(), "timer.other", "Timer"}));
}

TEST_F(TimerPluginTest, HandedOffDataWinsOverTheStoredValueAndIsStored) {
    // Differs from the handed-off value in each field, so the checks can tell which of the two was
    // used.
    store(CountdownSaved{"Stored", 60, Paused{30}});
    CountdownSaved handed{"Tea", 300, Running{now() + 200s}};
    activate(encodeJSON(handed));
    EXPECT_EQ(countdown()->state(), handed);
    EXPECT_EQ(stored(), handed);
    // The handed end is 200 s away although the duration is 300, so firing now shows that the
    // alarm follows the end.
    fixture.loop.advance(200s);
    EXPECT_TRUE(countdown()->fired()) << "armed";
    EXPECT_EQ(host->soundsAsked, std::vector<std::string>{"Glass"});
}

TEST_F(TimerPluginTest, AHandOffOfNullOrUnreadableDataFallsBackToTheStore) {
    // A valid null, well-formed JSON with a duration out of range, and text that is no JSON; each
    // is tried with an empty store and with a stored timer.
    for (const char* handed : {"null", "{\"duration\":1e300,\"phase\":{\"fired\":{}}}", "garbage"}) {
        SCOPED_TRACE(handed);
        host->storage.clear();
        activate(handedData(handed));
        EXPECT_FALSE(countdown()->state());
        EXPECT_EQ(stored(), std::nullopt);
        scope->dispose();

        store(CountdownSaved{std::nullopt, 60, Paused{30}});
        activate(handedData(handed));
        EXPECT_EQ(countdown()->state(), (CountdownSaved{std::nullopt, 60, Paused{30}}));
        scope->dispose();
    }
}

TEST_F(TimerPluginTest, AStoredEndTheDateCannotHoldReadsAsNoTimer) {
    // Written as raw JSON because a CountdownSaved could not hold this end.
    host->storage[{"timer", "countdown"}] = handedData(R"({"duration":300,"phase":{"running":{"end":1e300}}})");
    activate();
    fixture.loop.runUntilIdle();
    EXPECT_FALSE(countdown()->state());
    EXPECT_TRUE(host->soundsAsked.empty());
}

TEST_F(TimerPluginTest, AStoredFiredTimerShowsSilently) {
    // Already fired when restored, so there is no end left to reach and nothing to play.
    store(CountdownSaved{"Tea", 300, Fired{}});
    activate();
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(countdown()->fired());
    EXPECT_TRUE(host->soundsAsked.empty());
    EXPECT_EQ(host->beeps, 0);
}

TEST_F(TimerPluginTest, HandsOffTheStateOrNull) {
    EXPECT_EQ(plugin, nullptr);
    // Never activated, so it has nothing to hand off; an activated plug-in without a timer hands
    // off the JSON text null instead.
    TimerPlugin fresh;
    EXPECT_EQ(fresh.handOff(), std::nullopt);
    activate();
    EXPECT_EQ(plugin->handOff(), handedData("null"));
    // Without a timer this command starts one of five minutes, which gives the hand-off a state to
    // carry.
    command("addFive");
    scope->dispose();
    std::optional<Data> handed = plugin->handOff();
    ASSERT_TRUE(handed) << "still after disposal";
    EXPECT_EQ(decodeJSON<CountdownSaved>(*handed), countdown()->state());
}

TEST_F(TimerPluginTest, AWallClockMovedPastTheEndWhileAsleepFiresOnceAtTheWake) {
    activate();
    command("addFive");
    // Two hours is well past the five-minute end. The second jump below finds the timer already
    // fired, so the sound is not asked for again.
    fixture.clock->setWall(now() + 2h);
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(countdown()->fired());
    EXPECT_EQ(host->soundsAsked, std::vector<std::string>{"Glass"});
    fixture.clock->setWall(now() + 2h);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(host->soundsAsked.size(), 1u);
}

TEST_F(TimerPluginTest, ShowTimerRevealsAnOpenTabOrOpensOne) {
    activate();
    command("open");
    ASSERT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u);
    EXPECT_EQ(host->fakeWorkspace->openTabCalls[0].type, "timer.panel");
    EXPECT_EQ(host->fakeWorkspace->openTabCalls[0].state, std::nullopt);
    EXPECT_EQ(host->fakeWorkspace->openTabCalls[0].placement, TabPlacement::focusedPane);

    // Placed in the fake workspace by hand, so the next "open" finds a tab of this type.
    host->fakeWorkspace->tabs.push_back({TabInfo{UUID::random(), "timer.panel", "Timer"}, std::nullopt});
    command("open");
    EXPECT_EQ(host->fakeWorkspace->openTabCalls.size(), 1u) << "revealed, no second tab";
}

TEST_F(TimerPluginTest, PauseOrResumeTogglesOnlyARunningOrPausedTimer) {
    activate();
    command("pauseResume");
    EXPECT_FALSE(countdown()->state());
    // With no timer the command writes nothing to the store either.
    EXPECT_TRUE(host->stores.empty());

    command("addFive");
    command("pauseResume");
    EXPECT_TRUE(countdown()->paused());
    command("pauseResume");
    EXPECT_TRUE(countdown()->running());

    fixture.loop.advance(5min);
    ASSERT_TRUE(countdown()->fired());
    // Counted after the firing has been stored, so any write by the next command would show.
    std::size_t stores = host->stores.size();
    command("pauseResume");
    EXPECT_TRUE(countdown()->fired());
    EXPECT_EQ(host->stores.size(), stores);

    command("cancel");
    EXPECT_FALSE(countdown()->state());
    EXPECT_EQ(stored(), std::nullopt) << "the key is removed";
}

TEST_F(TimerPluginTest, StartTimerAsksForMinutesAndALabel) {
    activate();
    command("start");
    std::optional<ui::Dialogs::Pending> front = ui::Dialogs::shared().front();
    ASSERT_TRUE(front);
    const auto& alert = std::get<ui::Alert>(front->request);
    EXPECT_EQ(alert.message, "Start Timer");
    // Field 0 takes the minutes and field 1 the label; answering with button 0 is "Start". The
    // text goes through the same parsing as in the model, so "2,5" gives 150 s and the blanks
    // around "Tea" are dropped.
    ui::Dialogs::shared().setFieldText(front->id, 0, "2,5");
    ui::Dialogs::shared().setFieldText(front->id, 1, " Tea ");
    ui::Dialogs::shared().answer(front->id, 0);
    ASSERT_TRUE(countdown()->running());
    EXPECT_EQ(countdown()->state()->label, "Tea");
    EXPECT_EQ(countdown()->state()->duration, 150);
}

TEST_F(TimerPluginTest, AfterDisposalTheEndPassesWithNoSound) {
    activate();
    command("addFive");
    // Disposing disarms the alarm but leaves the model and the stored value alone, so after an
    // hour the five-minute timer still counts as running.
    scope->dispose();
    fixture.loop.advance(1h);
    EXPECT_TRUE(host->soundsAsked.empty());
    EXPECT_EQ(host->beeps, 0);
    EXPECT_TRUE(countdown()->running()) << "the state stays for the next start";
    EXPECT_TRUE(stored());
    std::vector<std::string> ids;
    for (const FakeHost::Registration* each : host->active()) ids.push_back(each->contribution.id());
    EXPECT_TRUE(ids.empty());
}

TEST_F(TimerPluginTest, TheSoundSettingIsReadAtEachFiringAndAnUnknownNameBeeps) {
    activate();
    command("addFive");
    // Changed after the timer was started, yet it decides the sound, since the setting is looked
    // up at the firing.
    host->settings[{"timer", "sound"}] = SettingValue::string("Ping");
    fixture.loop.advance(5min);
    command("addFive");
    host->settings[{"timer", "sound"}] = SettingValue::string("Nonesuch");
    fixture.loop.advance(5min);
    command("addFive");
    // A value that is not a string falls back to "Glass", which can be played, so the single beep
    // belongs to "Nonesuch".
    host->settings[{"timer", "sound"}] = SettingValue::boolean(true);
    fixture.loop.advance(5min);
    EXPECT_EQ(host->soundsAsked, (std::vector<std::string>{"Ping", "Nonesuch", "Glass"}));
    EXPECT_EQ(host->beeps, 1);
}

}  // namespace
}  // namespace vexo::hourglass
