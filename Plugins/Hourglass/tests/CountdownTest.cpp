// The countdown model on the manual clock: restoring, assigning, the alarm and its firing, the
// operations, the time format and the custom-start dialog.

#include "CountdownFixture.h"

#include <cmath>
#include <limits>

namespace vexo::hourglass::testing {
namespace {

// Drives the countdown model through the fixture's manual clock and checks its phase together with
// the saves, sounds, beeps and questions its hooks recorded. Most timing cases set a state, move
// the clock or run the loop, and then look at what changed; an end that has passed takes effect
// when the loop runs, not at the call that set it. Formatting and minute parsing are static
// functions and are tested from tables without a clock.
CountdownSaved running(base::Date end, double duration = 300, std::optional<std::string> label = std::nullopt) {
    return {std::move(label), duration, Running{end}};
}

// std::get throws for another phase, so this needs a running state.
double secondsUntil(base::Date from, const CountdownSaved& state) {
    return std::chrono::duration<double>(std::get<Running>(state.phase).end - from).count();
}

using Countdowns = CountdownFixture;

TEST_F(Countdowns, ARestoredTimerWhoseEndPassedFiresOnceSoundsOnceAndIsSavedFired) {
    auto countdown = make(running(now() - 10s, 300, "Tea"));
    // This save comes from make() itself; the firing and its second save wait for the loop to run.
    ASSERT_EQ(saves.size(), 1u) << "the restored value is stored back once";
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(countdown->fired());
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.back(), (CountdownSaved{"Tea", 300, Fired{}}));
    EXPECT_EQ(played, std::vector<std::string>{"Glass"});
    advance(1h);
    EXPECT_EQ(played.size(), 1u) << "no second firing";
    EXPECT_EQ(saves.size(), 2u);
}

TEST_F(Countdowns, AnAbsentRestoreSavesNothingAndAnEqualAssignmentNeitherNotifiesNorSaves) {
    auto countdown = make();
    EXPECT_TRUE(saves.empty());
    countdown->start(5);
    ASSERT_EQ(saves.size(), 1u);
    // Observed as a view observes it: through the reads of its body.
    struct Reads : rt::ReadTracker {
        std::vector<rt::ObservableBase*> read;
        void didRead(rt::ObservableBase& observable) override { read.push_back(&observable); }
    } reads;
    {
        // Tracking lasts for this block, so just the one state() read is recorded and its
        // observable can be watched below.
        rt::TrackReads tracking(reads);
        (void)countdown->state();
    }
    ASSERT_EQ(reads.read.size(), 1u);
    int notified = 0;
    rt::Off off = reads.read[0]->onChange([&] { ++notified; });
    // An equal copy of the current state, which must count as no change.
    countdown->setState(std::optional<CountdownSaved>(countdown->state()));
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(notified, 0);
    // The first assignment clears the timer, saves and notifies; the second finds it already
    // empty, so the counts stop at two saves and one notification.
    countdown->setState(std::nullopt);
    countdown->setState(std::nullopt);
    EXPECT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves.back(), std::nullopt);
    EXPECT_EQ(notified, 1);
    // Ends the observation before `notified`, which the callback refers to, goes out of scope.
    off();
}

TEST_F(Countdowns, AnAlarmHalfASecondEarlyFiresAndOneTwoSecondsEarlyRearms) {
    auto countdown = make();
    countdown->start(1);
    base::Date armedFor = now() + 60s;
    // The state moves past the armed alarm without re-arming, as a clock running slow would leave it.
    countdown->setState(running(armedFor + 400ms, 60));
    advance(60s);
    EXPECT_TRUE(countdown->fired()) << "0.4 s before the end counts as the end";
    EXPECT_EQ(played.size(), 1u);

    countdown->start(1);
    armedFor = now() + 60s;
    countdown->setState(running(armedFor + 2s, 60));
    advance(60s);
    EXPECT_TRUE(countdown->running()) << "2 s early re-arms for the end";
    // Stops 1 ms short of the moved end, which shows that the new alarm aims at the end itself.
    advance(1999ms);
    EXPECT_TRUE(countdown->running());
    advance(1ms);
    EXPECT_TRUE(countdown->fired());
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(Countdowns, AWallClockMovedPastTheEndFiresOnceAtTheNextTurn) {
    auto countdown = make();
    countdown->start(5);
    // Moves the wall clock alone, so the firing cannot come from five minutes having elapsed on
    // the loop.
    fixture.clock->setWall(now() + 1h);
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(countdown->fired());
    // Scheduling again after the firing must not arm another alarm or repeat the sound.
    countdown->schedule();
    fixture.loop.runUntilIdle();
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(Countdowns, AddingFiveMinutes) {
    auto countdown = make(CountdownSaved{"Tea", 900, Fired{}});
    // From a fired timer this starts afresh: the label stays, but the old 900 s give way to 300.
    countdown->add(5);
    ASSERT_TRUE(countdown->running());
    EXPECT_EQ(countdown->state()->label, "Tea");
    EXPECT_EQ(countdown->state()->duration, 300);
    EXPECT_DOUBLE_EQ(secondsUntil(now(), *countdown->state()), 300);

    countdown->cancel();
    countdown->add(5);
    EXPECT_EQ(countdown->state(), running(now() + 300s, 300));

    // Paused with 300 s left, the timer loses nothing in the ten minutes that follow, so adding
    // 300 makes both the duration and the time left 600. After the resume, another 300 makes both
    // 900.
    countdown->pause();
    advance(10min);
    countdown->add(5);
    EXPECT_EQ(countdown->state(), (CountdownSaved{std::nullopt, 600, Paused{600}})) << "paused: both lengthen";
    countdown->resume();
    countdown->add(5);
    EXPECT_EQ(countdown->state()->duration, 900);
    EXPECT_DOUBLE_EQ(secondsUntil(now(), *countdown->state()), 900) << "running: the end moves";
}

TEST_F(Countdowns, PausingPastTheEndKeepsNothingLeftAndResumingFiresAtOnce) {
    auto countdown = make(running(now() - 5s));
    // The end lies 5 s back, so the time left would be -5 and is kept as 0.
    countdown->pause();  // before the alarm's turn came
    EXPECT_EQ(countdown->state(), (CountdownSaved{std::nullopt, 300, Paused{0}}));
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(played.empty()) << "a paused timer does not fire";
    // Resuming with 0 left puts the end at the present, so the next run of the loop fires it.
    countdown->resume();
    fixture.loop.runUntilIdle();
    EXPECT_TRUE(countdown->fired());
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(Countdowns, OperationsOutsideTheirPhaseChangeNothing) {
    auto countdown = make();
    countdown->pause();
    countdown->resume();
    EXPECT_FALSE(countdown->state());
    countdown->start(1, "");
    EXPECT_EQ(countdown->state()->label, std::nullopt) << "an empty label is no label";
    countdown->resume();
    EXPECT_TRUE(countdown->running());
    advance(1min);
    // Taken after the firing, so an equal count later shows that neither call saved anything.
    std::size_t saved = saves.size();
    countdown->pause();
    countdown->resume();
    EXPECT_TRUE(countdown->fired());
    EXPECT_EQ(saves.size(), saved);
}

TEST_F(Countdowns, AnUnknownSoundBeepsAndStopDisarms) {
    // Not among the fixture's playable sounds: the hook records the request and returns false,
    // which leads to the beep.
    soundName = "Nonesuch";
    auto countdown = make();
    countdown->start(1);
    advance(1min);
    EXPECT_EQ(played, std::vector<std::string>{"Nonesuch"});
    EXPECT_EQ(beeps, 1);

    countdown->start(1);
    // Disarms without touching the state, so an hour later the timer is still in its running phase
    // although its end has passed.
    countdown->stop();
    advance(1h);
    EXPECT_TRUE(countdown->running()) << "the state stays";
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(Countdowns, TheRemainingTimeNeverGoesBelowZero) {
    auto countdown = make();
    EXPECT_EQ(countdown->remaining(now()), 0);
    countdown->start(1);
    // 60 s less 15 s leaves 45; past the end the result is held at 0.
    EXPECT_DOUBLE_EQ(countdown->remaining(now() + 15s), 45);
    EXPECT_EQ(countdown->remaining(now() + 2min), 0);
}

TEST(CountdownFormat, RoundsUpAndShowsHoursFromAnHour) {
    struct Case {
        double seconds;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Part seconds round up before the split into fields, so 3599.5 becomes 3600 and gains an
    // hour. Infinity and 1e300 come down to one cap: 2501999792983 hours, 36 minutes and 32
    // seconds are 9007199254740992 s, or 2 to the 53rd. Negative values and NaN show zero.
    for (const Case& c : {Case{0, "0:00"}, Case{0.2, "0:01"}, Case{59, "0:59"}, Case{61, "1:01"},
                          Case{3599, "59:59"}, Case{3599.5, "1:00:00"}, Case{3600, "1:00:00"}, Case{5400, "1:30:00"},
                          Case{-5, "0:00"}, Case{std::nan(""), "0:00"}, Case{-inf, "0:00"},
                          Case{inf, "2501999792983:36:32"}, Case{1e300, "2501999792983:36:32"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Countdown::format(c.seconds), c.text);
    }
}

TEST(CountdownMinutes, ParsesTheDialogsTextSafely) {
    struct Case {
        const char* text;
        std::optional<double> minutes;
    };
    // A comma serves as the decimal point, and spaces and tabs around the number are dropped, but
    // a newline is not. One leading plus is allowed. The result must be above 0 and at most
    // 10000000, which is itself accepted.
    for (const Case& c : {Case{" 2,5 ", 2.5}, Case{"\t1e1", 10}, Case{"+2", 2}, Case{"0.01", 0.01},
                          Case{"10000000", 10'000'000}, Case{"2 5", {}}, Case{"abc", {}}, Case{"0", {}},
                          Case{"-3", {}}, Case{"inf", {}}, Case{"nan", {}}, Case{"0x10", {}}, Case{"1e300", {}},
                          Case{"1e400", {}}, Case{"10000001", {}}, Case{"", {}}, Case{"+", {}}, Case{"++2", {}},
                          Case{"2\n", {}}, Case{"2,5,1", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Countdown::parseMinutes(c.text), c.minutes);
    }
}

TEST_F(Countdowns, TheCustomDialogStartsOnlyWithStartAndAValidNumber) {
    auto countdown = make();
    countdown->askCustom();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Start Timer");
    EXPECT_EQ(asked[0].informative, "Minutes, and a label if you like.");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Start", "Cancel"}));
    ASSERT_EQ(asked[0].textFields.size(), 2u);
    EXPECT_EQ(asked[0].textFields[0].placeholder, "Minutes");
    EXPECT_EQ(asked[0].textFields[1].placeholder, "Label (optional)");

    struct Case {
        std::size_t button;
        const char* minutes;
        const char* label;
        std::optional<CountdownSaved> started;
    };
    // The empty Running{} just marks that a timer should start, since its end is not compared. 2.5
    // minutes make 150 s and 1e1 make 600; a label of blanks becomes none, and " Tea\t" is
    // trimmed.
    for (const Case& c : {Case{0, " 2,5 ", "  ", CountdownSaved{std::nullopt, 150, Running{}}},
                          Case{0, "1e1", " Tea\t", CountdownSaved{"Tea", 600, Running{}}},
                          Case{1, "5", "Tea", std::nullopt}, Case{0, "inf", "", std::nullopt},
                          Case{0, "1e300", "", std::nullopt}, Case{0, "-3", "", std::nullopt}}) {
        SCOPED_TRACE(c.minutes);
        // Clears the timer of the case before, so an empty state afterwards proves that this
        // answer started nothing.
        countdown->cancel();
        countdown->askCustom();
        answer({c.button, {c.minutes, c.label}});
        if (!c.started) {
            EXPECT_FALSE(countdown->state());
            continue;
        }
        ASSERT_TRUE(countdown->running());
        EXPECT_EQ(countdown->state()->label, c.started->label);
        EXPECT_EQ(countdown->state()->duration, c.started->duration);
    }
}

TEST_F(Countdowns, TheDialogsAnswerAfterTheModelIsGoneDoesNothing) {
    auto countdown = make();
    countdown->askCustom();
    // Drops the test's owner while the fixture still holds the answer callback. The callback must
    // neither keep the model alive nor reach into it; a started timer would show up in `saves`.
    countdown.reset();
    answer({0, {"5", ""}});
    EXPECT_TRUE(saves.empty());
}

}  // namespace
}  // namespace vexo::hourglass::testing
