// The toolbar row, its icons and the hover card drawn headless from a monitor, on the manual clock.

#include "LoadMonitor.h"
#include "Views/Gauges.h"
#include "Views/LoadCard.h"

#include "Kit/AppearanceCenter.h"
#include "Testing/FakeHost.h"

#include "UI/Driver.h"
#include "UI/ViewNode.h"

#include <gtest/gtest.h>

namespace gauges {
namespace {

using namespace std::chrono_literals;
using namespace vexo::ui;
using Level = MachineLoadSample::Level;
using Resource = MachineLoadSample::Resource;
using vexo::Appearance;

// Feeds hand-made readings to a LoadMonitor and checks what Gauges and LoadCard draw from them.
// The fixture's monitor is shared with the rendered row, so a tree rendered once can be queried
// again after take() delivers another sample. Hover delays run on the fixture's loop, which wait()
// moves forward. The last test skips the monitor and gives LoadCard its reading, level and latest
// sample directly.
MachineLoadSample::Reading reading(Resource resource, Level level, std::string detail = "busy") {
    // The three empty optionals are the criteria, rule and busiest processes, which the card test
    // fills in by name.
    return {resource, level, std::move(detail), std::nullopt, std::nullopt, std::nullopt};
}

// The views take theme and motion setting from the environment, so a test changes their look here
// and not through the shared appearance.
EnvironmentValues look(const Appearance& theme = Appearance::system(), bool reduceMotion = false) {
    EnvironmentValues values;
    values.set(vexo::vexoAppearance, theme);
    values.accessibilityReduceMotion = reduceMotion;
    return values;
}

// A node reports a concrete RGBA, so a palette colour has to be resolved before the two can be
// compared.
RGBA resolved(const Color& color) { return color.resolve(ColorTraits{}); }

class LoadViews : public ::testing::Test {
protected:
    // The view gets the shared monitor, not a snapshot, so samples taken after this call still
    // reach the returned tree.
    Rendered row(const Appearance& theme = Appearance::system(), bool reduceMotion = false) {
        return render(View(Gauges{monitor}), look(theme, reduceMotion));
    }
    void take(std::vector<MachineLoadSample::Reading> readings, std::int64_t sessions = 3, std::int64_t busy = 1) {
        monitor->took(MachineLoadSample{std::move(readings), sessions, busy});
    }
    // Advancing makes timers due; running until idle then lets the work they queue finish before
    // the next expectation.
    void wait(vexo::rt::Clock::Duration by) {
        fixture.loop.advance(by);
        fixture.loop.runUntilIdle();
    }

    // Declared before the monitor so that it is built first and destroyed last, which keeps the
    // loop there for the monitor's whole life.
    vexo::testing::FakeHost::Fixture fixture;
    std::shared_ptr<LoadMonitor> monitor = std::make_shared<LoadMonitor>();
};

TEST_F(LoadViews, EachResourceHasItsSymbolAndEachLevelItsPaletteColour) {
    struct Case { Resource resource; const char* symbol; };
    // The cast of 9 stands for a resource outside the four named cases and must get the general
    // gauge symbol.
    for (const Case& c : {Case{Resource::cpu, "cpu"}, Case{Resource::gpu, "display"}, Case{Resource::memory, "memorychip"},
                          Case{Resource::disk, "internaldrive"}, Case{static_cast<Resource>(9), "gauge.with.dots.needle.67percent"}})
        EXPECT_EQ(Gauges::symbol(c.resource), c.symbol);
    const Appearance a = Appearance::system();
    EXPECT_EQ(Gauges::color(Level::ok, a), a.palette.green);
    EXPECT_EQ(Gauges::color(Level::warning, a), a.palette.yellow);
    EXPECT_EQ(Gauges::color(Level::critical, a), a.palette.red);
}

TEST_F(LoadViews, TheRowIsEmptyWhileCalmAndShowsAnIconPerRaisedResourceInResourceOrder) {
    // Rendered before the first sample, so the later expectations also prove that the row redraws
    // when the monitor changes.
    Rendered tree = row();
    take({reading(Resource::cpu, Level::ok), reading(Resource::memory, Level::ok)});
    EXPECT_FALSE(tree.find(byRole(Role::button)).exists());
    EXPECT_EQ(tree.root().idealSize(), (Size{0, 0})) << "it takes no room";

    // Disk comes first in the sample on purpose: the icons must still appear as CPU, then disk.
    take({reading(Resource::disk, Level::warning, "12 GB free"), reading(Resource::cpu, Level::critical, "load 40 on 8 cores")});
    std::vector<Node> icons = tree.findAll(byRole(Role::button));
    // Stops the test here on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].accessibilityLabel(), "CPU critical: load 40 on 8 cores");
    EXPECT_EQ(icons[1].accessibilityLabel(), "Disk warning: 12 GB free");
    Node cpu = tree.find(bySymbol("cpu"));
    EXPECT_EQ(cpu.color(), resolved(Appearance::system().palette.red));
    EXPECT_EQ(cpu.font(), Font::system(13));
    EXPECT_EQ(tree.find(bySymbol("internaldrive")).color(), resolved(Appearance::system().palette.yellow));
    EXPECT_EQ(tree.root().idealSize(), (Size{52, 24}));
}

TEST_F(LoadViews, IconsFollowTheActiveStylesPalette) {
    // Only yellow differs from the system theme, and a warning is drawn in yellow, so an icon that
    // ignored the environment's palette would fail.
    Appearance styled = Appearance::system();
    styled.palette.yellow = Color::rgb(0.1, 0.2, 0.9);
    take({reading(Resource::gpu, Level::warning)});
    EXPECT_EQ(row(styled).find(bySymbol("display")).color(), resolved(styled.palette.yellow));
}

TEST_F(LoadViews, MembershipSpringsUnlessMotionIsReducedWhileLevelsAlwaysEase) {
    // The icon has to exist before the row is rendered, because its transition is read from the
    // button.
    take({reading(Resource::cpu, Level::warning)});
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        Rendered tree = row(Appearance::system(), reduceMotion);
        Node stack = tree.find(byKind(NodeKind::stack));
        // The order matters: index 0 is the animation for icons joining or leaving, which is
        // absent with reduced motion, and index 1 is the one for level changes, which stays in
        // both cases.
        std::vector<vexo::ui::mod::AnimationValue> animations = stack.animations();
        ASSERT_EQ(animations.size(), 2u);
        if (reduceMotion) EXPECT_EQ(animations[0].animation, std::nullopt);
        else EXPECT_EQ(animations[0].animation, Animation::spring(0.35, 0.7, 0));
        EXPECT_EQ(animations[1].animation, Animation::easeInOut(0.2));
        // A fade with a scale from half size about the centre; a fade alone with motion reduced.
        const Transition expected = reduceMotion ? Transition::opacity()
                                                 : Transition{{.opacity = 0, .scale = 0.5}, {.opacity = 0, .scale = 0.5}};
        EXPECT_EQ(tree.find(byRole(Role::button)).transition(), expected);
    }
}

TEST_F(LoadViews, TheCardOpensAfterAThirdOfASecondOfHoverAndClosesWhenThePointerLeaves) {
    take({reading(Resource::memory, Level::critical, "7 of 8 GB in use")});
    Rendered tree = row();
    // A query holds no result, so the same one can be run against the tree before and after the
    // card opens.
    const Query header = byText("Memory critical");
    Node icon = tree.find(byRole(Role::button));

    icon.hover();
    // 299 ms and then 1 ms pin the delay to exactly 300 ms: still closed just before it, open once
    // it is reached.
    wait(299ms);
    EXPECT_FALSE(tree.find(header).exists());
    wait(1ms);
    EXPECT_TRUE(tree.find(header).exists());
    // There is no wait before the next check, so closing may not depend on a timer.
    icon.hover(false);
    EXPECT_FALSE(tree.find(header).exists()) << "closed at once";

    // Passing over in less than the delay never opens it, also after the delay is over.
    icon.hover();
    wait(100ms);
    icon.hover(false);
    // 100 ms of hover plus this second goes well past 300 ms, so an open that was left pending
    // would show up here.
    wait(1s);
    EXPECT_FALSE(tree.find(header).exists());

    // A click toggles it at once; the pending delayed open then changes nothing.
    icon.hover();
    // Tapped with no time passed since the hover began, so the delayed open is still pending when
    // the card appears.
    ASSERT_TRUE(icon.tap());
    EXPECT_TRUE(tree.find(header).exists());
    // Lets the pending open come due. If it toggled the card instead of opening it, the card would
    // close here.
    wait(300ms);
    EXPECT_TRUE(tree.find(header).exists());
    ASSERT_TRUE(icon.tap());
    EXPECT_FALSE(tree.find(header).exists());
}

TEST_F(LoadViews, AnOpenCardFollowsNewSamplesAndNamesTheHeldLevel) {
    take({reading(Resource::memory, Level::critical, "7 of 8 GB in use")}, 3, 1);
    Rendered tree = row();
    ASSERT_TRUE(tree.find(byRole(Role::button)).tap());
    // Shown when the latest reading is graded below the level the monitor still holds for that
    // resource.
    const std::string held = "Now warning; held at critical from a sample in the last 30 seconds.";
    EXPECT_FALSE(tree.find(byText(held)).exists()) << "the latest sample grades it at its held level";
    EXPECT_TRUE(tree.find(byText("3 Claude Code sessions running, 1 mid-turn")).exists());

    // Memory drops from critical to warning with no time passed, so the monitor holds critical:
    // the header keeps the old level while the held line names the new one. The session count of
    // 12345 is large enough to reveal a thousands separator.
    take({reading(Resource::memory, Level::warning, "6 of 8 GB in use")}, 12345, 0);
    EXPECT_TRUE(tree.find(byText("Memory critical")).exists());
    EXPECT_TRUE(tree.find(byText(held)).exists());
    EXPECT_TRUE(tree.find(byText("12345 Claude Code sessions running, 0 mid-turn")).exists()) << "no grouping";

    // With memory missing from the latest sample there is no current level to set against the held
    // one, so the line must go.
    take({reading(Resource::cpu, Level::ok)});
    EXPECT_FALSE(tree.find(byText(held)).exists()) << "no reading of memory now";
}

TEST_F(LoadViews, TheCardListsCriteriaWithColouredDotsTheRuleAndTheBusiestProcesses) {
    const Appearance a = Appearance::system();
    MachineLoadSample::Reading cpu = reading(Resource::cpu, Level::warning, "load 12 on 8 cores");
    // The criteria are graded ok, warning, ok, so the dots expected further down are green,
    // yellow, green.
    cpu.criteria = std::vector<MachineLoadSample::Criterion>{
        {"Load per core", "1.50", "warning 1.2, critical 2", Level::ok},
        {"Busy time", "91%", "warning 85%, critical 95%", Level::warning},
        {"Run queue", "3", "warning 4, critical 8", Level::ok},
    };
    cpu.rule = "The highest criterion gives the grade.";
    cpu.top = std::vector<std::string>{"node 180%", "clang 95%"};
    // The level passed equals the reading's own, so no held line appears among the texts.
    Rendered card = render(View(LoadCard{cpu, Level::warning, MachineLoadSample{{cpu}, 2, 2}}), look(a));

    std::vector<std::string> texts;
    for (const Node& text : card.findAll(byKind(NodeKind::text))) texts.push_back(text.text());
    // Comparing the whole list fixes the order and also catches extra text: the reading's detail,
    // "load 12 on 8 cores", is not repeated on the card.
    EXPECT_EQ(texts, (std::vector<std::string>{"CPU warning", "Load per core", "1.50", "warning 1.2, critical 2", "Busy time",
                                               "91%", "warning 85%, critical 95%", "Run queue", "3", "warning 4, critical 8",
                                               "The highest criterion gives the grade.",
                                               "Busiest of your processes (% of one core)", "node 180%", "clang 95%",
                                               "2 Claude Code sessions running, 2 mid-turn"}));
    // The criterion dots are the card's only shapes, so three criteria must give three.
    std::vector<Node> dots = card.findAll(byKind(NodeKind::shape));
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].color(), resolved(a.palette.green));
    EXPECT_EQ(dots[1].color(), resolved(a.palette.yellow));
    EXPECT_EQ(dots[2].color(), resolved(a.palette.green));
    EXPECT_EQ(card.find(bySymbol("cpu")).color(), resolved(a.palette.yellow));
    EXPECT_EQ(card.root().frames().front().width, 300);

    cpu.criteria.reset();
    cpu.rule.reset();
    // Present but empty, unlike the two reset fields, to show that an empty list drops its heading
    // too.
    cpu.top = std::vector<std::string>{};
    // Without a level from the caller the header falls back to the reading's own, which is why it
    // still says "CPU warning".
    Rendered bare = render(View(LoadCard{cpu, std::nullopt, std::nullopt}), look(a));
    std::vector<Node> left = bare.findAll(byKind(NodeKind::text));
    ASSERT_EQ(left.size(), 1u) << "an empty top list has no heading; no latest, no sessions line";
    EXPECT_EQ(left[0].text(), "CPU warning");
}

}  // namespace
}  // namespace gauges
