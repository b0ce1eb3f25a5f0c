// The pieces every run view shares, drawn headless: duration texts, state marks and job rows.

#include "Views/Durations.h"
#include "Views/JobRow.h"
#include "Views/StateMark.h"

#include "Kit/AppearanceCenter.h"
#include "Testing/FakeHost.h"

#include "UI/Driver.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vexo::conveyor {
namespace {

using namespace std::chrono_literals;
using namespace ui;

// Checks the duration functions directly, then draws state marks and job rows one at a time and
// reads back their nodes. Times are counted from this fixed instant and the views are handed their
// "now", so no duration depends on when the test runs. Views are drawn inside the application's
// appearance, and the expected colours come from the system appearance, resolved the same way for
// each comparison.
const base::Date origin = base::Date(std::chrono::seconds(1'767'225'600));

// A theme colour has to be resolved before it can be compared with the colour a drawn node
// reports. Default traits are used throughout.
RGBA drawn(const Color& color) { return color.resolve(ColorTraits{}); }

TEST(Durations, SpanCountsWholeSecondsInTheLargestTwoUnits) {
    struct Case {
        std::chrono::nanoseconds length;
        std::string text;
    };
    // Parts of a second are dropped, not rounded: 59.9 s reads 59s. 8100 s is 2 × 3600 + 15 × 60,
    // so 2h 15m. Past a day the hours go on counting, and the odd second of 25h 1m 1s is left out.
    // A negative length reads as zero.
    for (const Case& c : {Case{0ns, "0s"}, Case{59'900ms, "59s"}, Case{60s, "1m 0s"}, Case{187s, "3m 7s"},
                          Case{3599s, "59m 59s"}, Case{3600s, "1h 0m"}, Case{8100s, "2h 15m"},
                          Case{25h + 1min + 1s, "25h 1m"}, Case{-1s, "0s"}, Case{-500ms, "0s"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(span(origin, origin + c.length), c.text);
    }
}

TEST(Durations, SpanOfTheFarthestDatesDoesNotOverflow) {
    // Nanoseconds apart they would overflow 64 bits; in whole seconds they do not.
    const base::Date earliest = base::Date::min();
    // 18,446,744,073 s is 5,124,095 hours (18,446,742,000 s) with 2,073 s left over, which is 34
    // full minutes.
    const base::Date latest = base::Date::max();
    // 2^64 - 1 nanoseconds: 18,446,744,073 whole seconds.
    EXPECT_EQ(span(earliest, latest), "5124095h 34m");
    // An end before the start gives zero, even at the greatest distance.
    EXPECT_EQ(span(latest, earliest), "0s");
}

TEST(Durations, ElapsedNeedsAStartAndRunsToTheEndElseNow) {
    // Without a start there is no text at all, even though an end is known.
    EXPECT_EQ(elapsed(std::nullopt, origin + 5s, origin + 9s), std::nullopt);
    // With no end the time runs to now: 75 s is 1m 15s.
    EXPECT_EQ(elapsed(origin, std::nullopt, origin + 75s), "1m 15s");
    EXPECT_EQ(elapsed(origin, origin + 42s, origin + 10h), "42s") << "a finished one stays fixed";
}

struct ViewPieces : ::testing::Test {
    // Wraps the view in the appearance, so its theme colours can be compared with the ones held
    // below.
    Rendered draw(View view) { return render(withVEXOAppearance(std::move(view))); }
    const AppearanceColors colors = Appearance::system().colors;
    vexo::testing::FakeHost::Fixture fixture;
};

TEST_F(ViewPieces, EachStateHasItsSymbolAndColourAndTheOpenOnesSpin) {
    struct Case {
        RunState state;
        std::string symbol;  // empty: a spinner
        Color color;
        std::string label;
    };
    for (const Case& c : {Case{RunState::queued, "clock", colors.warning, "Queued"},
                          Case{RunState::running, "", colors.secondaryText, "Running"},
                          Case{RunState::canceling, "", colors.secondaryText, "Canceling"},
                          Case{RunState::success, "checkmark.circle.fill", colors.success, "Passed"},
                          Case{RunState::failure, "xmark.circle.fill", colors.error, "Failed"},
                          Case{RunState::canceled, "slash.circle", colors.secondaryText, "Canceled"},
                          Case{RunState::skipped, "arrow.uturn.forward.circle", colors.secondaryText, "Skipped"}}) {
        SCOPED_TRACE(c.label);
        Rendered mark = draw(StateMark{c.state, 11});
        // Running and canceling are drawn as a spinner, so the label is looked for there and no
        // symbol may appear beside it.
        if (c.symbol.empty()) {
            EXPECT_FALSE(mark.find(byKind(NodeKind::symbol)).exists());
            Node spinner = mark.find(byRole(Role::progressIndicator));
            ASSERT_TRUE(spinner.exists());
            EXPECT_EQ(spinner.accessibilityLabel(), c.label);
            // The symbol function still gives a name for the states that are drawn as spinners.
            EXPECT_EQ(StateMark::symbol(c.state), "circle.dotted");
        } else {
            Node symbol = mark.find(bySymbol(c.symbol));
            ASSERT_TRUE(symbol.exists());
            EXPECT_EQ(symbol.color(), drawn(c.color));
            EXPECT_EQ(symbol.font().size, 11);
            EXPECT_EQ(symbol.accessibilityLabel(), c.label);
            EXPECT_FALSE(mark.find(byRole(Role::progressIndicator)).exists());
        }
    }
}

TEST_F(ViewPieces, MarksSitInSquaresThreePointsLargerThanTheirSize) {
    for (double size : {9.0, 13.0, 14.0}) {
        for (RunState state : {RunState(RunState::success), RunState(RunState::running)}) {
            SCOPED_TRACE(std::to_string(size) + " " + std::string(state.word()));
            Rendered mark = draw(StateMark{state, size});
            // 9 gives 12, 13 gives 16 and 14 gives 17, for a symbol and a spinner alike, so a row
            // does not shift when its run ends.
            EXPECT_EQ(mark.root().idealSize(), (Size{size + 3, size + 3}));
        }
    }
    Rendered spinning = draw(StateMark{RunState::running, 7});
    std::vector<mod::Scale> scales = spinning.find(byRole(Role::progressIndicator)).scales();
    // Has to stop the test on failure, because the next check reads the first element.
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_DOUBLE_EQ(scales[0].x, 0.5) << "a mini spinner scaled by size / 14";
}

// Leaves the result unset; a test of a finished job fills it in. No completion time means the job
// is still going.
WorkflowJob job(std::string status, std::optional<double> started, std::optional<double> completed) {
    WorkflowJob made;
    made.id = "j1";
    made.name = "build and test";
    made.status = std::move(status);
    made.startedAt = started;
    made.completedAt = completed;
    return made;
}

double milliseconds(base::Date date) {
    // Job times are milliseconds since the epoch held as doubles; a part of a millisecond is cut
    // off.
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

TEST_F(ViewPieces, JobRowListsStepsByOrderAndDimsTheOnesNotRun) {
    WorkflowJob made = job("running", milliseconds(origin), std::nullopt);
    // Given as 3, 1, 2, 2, 4, so the row has to sort them. Build and Lint share order 2 and must
    // come out in the order they stand here, which needs a stable sort.
    made.steps = {{"s3", "Test", 3, "queued"},    {"s1", "Check out", 1, "succeeded"}, {"s2a", "Build", 2, "running"},
                  {"s2b", "Lint", 2, "skipped"}, {"s4", "Upload", 4, "failed"}};
    Rendered row = draw(JobRow{made, origin + 30s});
    std::vector<std::string> order;
    for (const Node& text : row.findAll(byKind(NodeKind::text))) order.push_back(text.text());
    EXPECT_EQ(order, (std::vector<std::string>{"build and test", "30s", "Check out", "Build", "Lint", "Test", "Upload"}))
        << "equal orders keep the job's order";
    struct Case {
        std::string step;
        Color color;
    };
    // Skipped and queued steps take the dimmer colour. Succeeded, running and failed ones share
    // the other, so a failed step is not told apart by the colour of its name.
    for (const Case& c : {Case{"Check out", colors.secondaryText}, Case{"Build", colors.secondaryText},
                          Case{"Lint", colors.tertiaryText}, Case{"Test", colors.tertiaryText},
                          Case{"Upload", colors.secondaryText}}) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(row.find(byText(c.step)).color(), drawn(c.color));
    }
    // Step names keep to one line, while the job's own name may wrap.
    EXPECT_EQ(row.find(byText("Check out")).lineLimit(), 1u);
    EXPECT_EQ(row.find(byText("build and test")).lineLimit(), std::nullopt);
    EXPECT_EQ(row.find(byText("build and test")).font().weight, FontWeight::medium);
}

TEST_F(ViewPieces, JobRowDurationIsNoneBeforeTheStartGrowsWhileRunningAndStaysOnceDone) {
    // A job with no start shows no duration, however late "now" is.
    EXPECT_EQ(draw(JobRow{job("queued", std::nullopt, std::nullopt), origin + 1h}).findAll(byKind(NodeKind::text)).size(), 1u)
        << "only the name";
    WorkflowJob running = job("running", milliseconds(origin), std::nullopt);
    EXPECT_TRUE(draw(JobRow{running, origin + 5s}).find(byText("5s")).exists());
    EXPECT_TRUE(draw(JobRow{running, origin + 65s}).find(byText("1m 5s")).exists());
    WorkflowJob done = job("completed", milliseconds(origin), milliseconds(origin + 7s));
    done.result = "success";
    // Drawn two hours after the start, yet the text must stay at the seven seconds between start
    // and completion.
    Rendered finished = draw(JobRow{done, origin + 2h});
    EXPECT_TRUE(finished.find(byText("7s")).exists());
    EXPECT_TRUE(finished.find(bySymbol("checkmark.circle.fill")).exists());
}

}  // namespace
}  // namespace vexo::conveyor
