// The toolbar widget, the timer tab and its badge, drawn headless from a countdown on the manual
// clock.

#include "CountdownFixture.h"

#include "Views/CountdownWidget.h"
#include "Views/TabBadge.h"
#include "Views/TimerPanel.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"
#include "UI/SubtreeLooks.h"

namespace vexo::hourglass::testing {
namespace {

using namespace ui;

// Draws the toolbar widget, the timer panel and the tab badge from the fixture's one countdown and
// reads the results out of the rendered tree by text, label, symbol or role. A test drives the
// countdown either directly or by tapping what is drawn, then moves the manual clock with
// `advance` and queries the same `Rendered` again, so it covers the redraw as well as the first
// drawing. Expected colors are resolved to RGBA first, which makes them comparable with what a
// node reports.
RGBA drawn(const Color& color) { return color.resolve(ColorTraits{}); }
RGBA system(SystemColor name, double opacity = 1) { return drawn(Color::system(name).opacity(opacity)); }

// The ring's filled part: the one round-capped stroke.
Node ringFill(const Node& within) {
    // The stroke is told apart by its cap alone, so a second round-capped stroke drawn earlier in
    // the tree would be picked instead.
    for (const Node& shape : within.findAll(byKind(NodeKind::shape)))
        if (shape.shape().lineCap == LineCap::round) return shape;
    return {};
}

// Keeps the order in which `findAll` returns the items, so comparing the whole list checks order,
// wording and count at once. No menu gives an empty list.
std::vector<std::string> menuItems(const Rendered& shown) {
    std::vector<std::string> titles;
    for (const Node& item : shown.findAll(byRole(Role::menuItem))) titles.push_back(item.text());
    return titles;
}

class TimerViews : public CountdownFixture {
protected:
    Rendered draw(View view) { return render(withVEXOAppearance(std::move(view))); }
    Rendered widget() { return draw(View(CountdownWidget{countdown})); }

    // GoogleTest builds a new fixture object for each test, so every test begins with a countdown
    // that has not been started.
    std::shared_ptr<Countdown> countdown = make();
};

TEST_F(TimerViews, TheIdleIconOffersThePresetsAndCustom) {
    Rendered shown = widget();
    Node icon = shown.find(bySymbol("timer"));
    ASSERT_TRUE(icon.exists());
    EXPECT_EQ(icon.color(), system(SystemColor::secondaryLabel));
    EXPECT_TRUE(shown.find(byLabel("Start a Timer")).exists());
    EXPECT_EQ(menuItems(shown),
              (std::vector<std::string>{"5 Minutes", "15 Minutes", "30 Minutes", "60 Minutes", "Custom\u2026"}));
    shown.find(byText("Custom\u2026")).tap();
    // An ASSERT rather than an EXPECT: `asked[0]` below would read past the end of an empty
    // vector.
    ASSERT_EQ(asked.size(), 1u) << "the custom dialog";
    EXPECT_EQ(asked[0].message, "Start Timer");
}

TEST_F(TimerViews, APresetTurnsTheIconIntoThePillWithAFullRing) {
    Rendered shown = widget();
    ASSERT_TRUE(shown.find(byText("5 Minutes")).tap());
    fixture.loop.runUntilIdle();
    ASSERT_TRUE(countdown->running());
    Node time = shown.find(byText("5:00"));
    ASSERT_TRUE(time.exists());
    EXPECT_EQ(time.font(), Font::system(11.5, FontWeight::medium));
    EXPECT_EQ(time.color(), system(SystemColor::label));
    EXPECT_DOUBLE_EQ(ringFill(shown.root()).shape().shape.trimTo, 1);
    EXPECT_EQ(menuItems(shown), (std::vector<std::string>{"Pause", "Add 5 Minutes", "Cancel Timer"}));
    EXPECT_TRUE(shown.find(byLabel("Timer, 5:00 left")).exists());
    EXPECT_FALSE(shown.find(bySymbol("timer")).exists());

    advance(90s);
    EXPECT_TRUE(shown.find(byText("3:30")).exists()) << "the pill counts down";
    // 300 s less the 90 s gone leaves 210 s, so the ring is filled to 210 / 300 = 0.7, the same
    // time the text shows as 3:30.
    EXPECT_DOUBLE_EQ(ringFill(shown.root()).shape().shape.trimTo, 210.0 / 300);
}

TEST_F(TimerViews, APausedPillIsSecondaryAndStill) {
    countdown->start(5, "Tea");
    advance(60s);
    // Paused before the widget is first drawn, with 5:00 less 60 s = 4:00 left, so the paused look
    // has to come from the state and not from seeing the change.
    countdown->pause();
    Rendered shown = widget();
    Node time = shown.find(byText("4:00"));
    ASSERT_TRUE(time.exists());
    EXPECT_EQ(time.color(), system(SystemColor::secondaryLabel));
    // The shape holds an unresolved `Color`, which goes through `drawn` before it can be compared.
    EXPECT_EQ(drawn(ringFill(shown.root()).shape().color), system(SystemColor::secondaryLabel));
    EXPECT_EQ(menuItems(shown).front(), "Resume");
    EXPECT_TRUE(shown.find(byLabel("Timer, 4:00 left, paused")).exists());
    // A pill that went on counting would read 3:55 here.
    advance(5s);
    EXPECT_TRUE(shown.find(byText("4:00")).exists()) << "a paused pill does not change";
}

TEST_F(TimerViews, TheFiredIslandReadsDoneWithItsTwoButtons) {
    countdown->start(1, "Tea");
    // Drawn while the timer still runs, so the island below has to replace a live pill through a
    // redraw.
    Rendered shown = widget();
    advance(1min);
    Node title = shown.find(byText("Tea \u00b7 Done"));
    ASSERT_TRUE(title.exists());
    EXPECT_EQ(title.lineLimit(), 1u);
    Node island = shown.find(byLabel("Timer done"));
    ASSERT_TRUE(island.exists());
    bool fixed = false;
    // A node can carry several frames. One of them must have both the width and the height; two
    // frames with one match each do not count.
    for (const FrameOptions& frame : island.frames()) fixed |= frame.width == 250 && frame.height == 26;
    EXPECT_TRUE(fixed) << "250 x 26 points";
    EXPECT_EQ(shown.find(bySymbol("timer")).color(), system(SystemColor::systemYellow));
    // The fired widget offers its two buttons in place of a menu, so the list must be empty.
    EXPECT_FALSE(shown.findAll(byRole(Role::menuItem)).size());

    // Adding time to a fired timer sets it running again with just the added five minutes, and its
    // label stays.
    ASSERT_TRUE(shown.find(byText("+5 min")).tap());
    EXPECT_TRUE(countdown->running());
    EXPECT_EQ(countdown->state()->label, "Tea");
    EXPECT_TRUE(shown.find(byText("5:00")).exists()) << "back to the pill";

    advance(5min);
    ASSERT_TRUE(shown.find(byText("Dismiss")).tap());
    // Dismissing clears the state altogether, unlike firing, which keeps it.
    EXPECT_FALSE(countdown->state());
    EXPECT_TRUE(shown.find(bySymbol("timer")).exists()) << "back to the icon";
}

// The island springs in from its trailing edge, where the toolbar item ends, and its symbol
// bounces three times; with motion reduced it only fades, on no spring, and the symbol keeps still.
TEST_F(TimerViews, TheIslandGrowsFromItsTrailingEdgeOnTheSpringUnlessMotionIsReduced) {
    countdown->start(1, "Tea");
    advance(1min);
    ASSERT_TRUE(countdown->fired());
    // Both passes draw the same fired countdown; only the environment differs.
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        EnvironmentValues values;
        values.accessibilityReduceMotion = reduceMotion;
        Rendered shown = render(withVEXOAppearance(View(CountdownWidget{countdown})), values);
        // The island starts at 0.4 of its size, so 250 points wide begins as 100, held at the
        // trailing edge. The second set of values changes opacity alone.
        const Transition expected =
            reduceMotion ? Transition::opacity()
                         : Transition{{.opacity = 0, .scale = 0.4, .anchor = UnitPoint::trailing()}, {.opacity = 0}};
        EXPECT_EQ(shown.find(byLabel("Timer done")).transition(), expected);
        const std::vector<mod::AnimationValue> animations = shown.find(byKind(NodeKind::stack)).animations();
        ASSERT_EQ(animations.size(), 1u);
        // Reduced motion leaves the animation modifier in place with no animation in it, which is
        // why the count above is one in both passes.
        const std::optional<Animation> spring = reduceMotion ? std::nullopt : std::optional(Animation::spring(0.42, 0.62));
        EXPECT_EQ(animations[0].animation, spring);
        const std::optional<TriggeredSymbolEffect> effect = shown.find(bySymbol("timer")).environment()[symbolEffectKey];
        if (reduceMotion) {
            EXPECT_EQ(effect, std::nullopt);
            // The effect is checked in the environment and again in the HTML, so a symbol that
            // ignored the setting when written out would be noticed.
            EXPECT_EQ(shown.html().find("vx-bounce"), std::string::npos);
        } else {
            ASSERT_TRUE(effect);
            EXPECT_EQ(effect->effect, SymbolEffect::bounce(3));
            EXPECT_NE(shown.html().find("vx-bounce"), std::string::npos);
        }
    }
}

TEST_F(TimerViews, AFreshPanelShowsNoTimerAndThePresets) {
    Rendered panel = draw(View(TimerPanel{countdown}));
    EXPECT_TRUE(panel.find(byText("\u2014:\u2014")).exists());
    EXPECT_TRUE(panel.find(byText("No timer")).exists());
    // An idle panel still has its ring stroke, trimmed to nothing.
    EXPECT_DOUBLE_EQ(ringFill(panel.root()).shape().shape.trimTo, 0);
    for (const char* preset : {"5 min", "15 min", "30 min", "60 min"})
        EXPECT_TRUE(panel.find(byText(preset)).exists()) << preset;
    EXPECT_FALSE(panel.find(byText("Pause")).exists());

    ASSERT_TRUE(panel.find(byText("15 min")).tap());
    EXPECT_TRUE(panel.find(byText("15:00")).exists());
    EXPECT_TRUE(panel.find(byText("Running")).exists());
    EXPECT_DOUBLE_EQ(ringFill(panel.root()).shape().shape.trimTo, 1);
    EXPECT_TRUE(panel.find(byText("Pause")).exists());
    EXPECT_TRUE(panel.find(byText("+5 min")).exists());
    EXPECT_TRUE(panel.find(byText("Cancel")).exists());
    // "+5 min" is on the panel at this point, so this holds only because `byText` compares the
    // whole text. It shows that the presets give way to the running timer's buttons.
    EXPECT_FALSE(panel.find(byText("5 min")).exists());
}

TEST_F(TimerViews, SpaceTogglesThePanelsTimer) {
    countdown->start(5, "Tea");
    Rendered panel = draw(View(TimerPanel{countdown}));
    const KeyPress space{KeyEquivalent::space(), EventModifiers::none};
    // `key` tells whether the panel took the key press; the same key pauses and then resumes.
    ASSERT_TRUE(panel.key(space));
    EXPECT_TRUE(countdown->paused());
    EXPECT_TRUE(panel.find(byText("Tea \u00b7 Paused")).exists());
    EXPECT_TRUE(panel.find(byText("Resume")).exists());
    ASSERT_TRUE(panel.key(space));
    EXPECT_TRUE(countdown->running());
    EXPECT_FALSE(panel.key({KeyEquivalent::space(), EventModifiers::command})) << "only Space with no modifier";
}

TEST_F(TimerViews, TheFiredPanelShowsDoneAndThePresetsAgain) {
    countdown->start(60);
    Rendered panel = draw(View(TimerPanel{countdown}));
    advance(30min);
    EXPECT_TRUE(panel.find(byText("30:00")).exists());
    // Added to what is left, not to the original hour: 30 + 60 = 90 minutes, enough to bring in
    // the hours field.
    countdown->add(60);
    EXPECT_TRUE(panel.find(byText("1:30:00")).exists()) << "hours from an hour";
    advance(90min);
    EXPECT_TRUE(panel.find(byText("0:00")).exists());
    EXPECT_TRUE(panel.find(byText("Done")).exists());
    EXPECT_TRUE(panel.find(byText("5 min")).exists());
}

// Drawn a moment after the start, and with the loop coming to each redraw a little late, every
// place that shows the time left shows the seconds left rounded up, and 0:00 as the timer fires.
TEST_F(TimerViews, TheTimeLeftFollowsTheEndToTheSecondAndReadsZeroAsItFires) {
    // Taken before the start so that the expected text comes from the clock and not from the
    // countdown's own idea of the time left.
    const base::Date start = now();
    countdown->start(0.1);  // six seconds
    // The clock jumps first and the loop runs afterwards, which is what makes each redraw come
    // late.
    fixture.clock->advance(300ms);
    fixture.loop.runUntilIdle();
    Rendered pill = widget();
    Rendered panel = draw(View(TimerPanel{countdown}));
    Rendered badge = draw(View(TabBadge{countdown}));
    // A step of 230 ms does not divide a second, so the samples fall at shifting points within it:
    // at 990 ms 5.01 s are left and read as six, at 1220 ms 4.78 s read as five. The last pass is
    // at 5820 ms and its advance ends at 6050 ms, past the end, so the timer has fired when the
    // loop is done.
    for (auto at = 300ms; at < 6s; at += 230ms) {
        const std::string left = Countdown::format(6 - std::chrono::duration<double>(now() - start).count());
        SCOPED_TRACE(std::to_string(at.count()) + " ms: " + left);
        EXPECT_TRUE(pill.find(byText(left)).exists());
        EXPECT_TRUE(panel.find(byText(left)).exists());
        EXPECT_TRUE(badge.find(byText(left)).exists());
        fixture.clock->advance(230ms);
        fixture.loop.runUntilIdle();
    }
    ASSERT_TRUE(countdown->fired());
    EXPECT_TRUE(panel.find(byText("0:00")).exists());
    EXPECT_TRUE(panel.find(byText("Done")).exists());
    EXPECT_TRUE(pill.find(byLabel("Timer done")).exists());
}

TEST_F(TimerViews, TheBadgeShowsNothingThenTheTimeThenAYellowDone) {
    // Drawn before the start, so one badge goes through all three states.
    Rendered badge = draw(View(TabBadge{countdown}));
    EXPECT_TRUE(badge.findAll(byKind(NodeKind::text)).empty());
    countdown->start(15);
    Node time = badge.find(byText("15:00"));
    ASSERT_TRUE(time.exists());
    EXPECT_EQ(time.font(), Font::system(10, FontWeight::medium));
    EXPECT_EQ(time.color(), system(SystemColor::secondaryLabel));
    advance(1s);
    EXPECT_TRUE(badge.find(byText("14:59")).exists()) << "counts down every second";
    // With 14:59 left, this passes the end by a second; the badge then shows a word and no time.
    advance(15min);
    Node done = badge.find(byText("done"));
    ASSERT_TRUE(done.exists());
    EXPECT_EQ(done.color(), system(SystemColor::systemYellow));
}

}  // namespace
}  // namespace vexo::hourglass::testing
