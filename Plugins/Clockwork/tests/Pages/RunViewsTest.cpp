// The run views, headless through the view layer: the runs list with the live run first and its
// rows, the run detail with its step cards (long outputs, notes, time texts, the session button),
// and the state marks.

#include "tests/ViewFixture.h"

#include "Views/RunDetail.h"
#include "Views/RunsView.h"
#include "Views/StateMark.h"

#include "Kit/Appearance.h"

#include "UI/Accessibility.h"
#include "UI/Views.h"

namespace vexo::clockwork::testing {
namespace {

using ui::byLabel;
using ui::bySymbol;
using ui::byText;

// The tests build run records by hand and render the runs list, its rows, the run detail, single
// step cards and state marks from them. The list and the test share one observable for the picked
// run, so a tap is read from it and a pick can be set from outside. Time comes from the fixture's
// clock: a test advances it and lets the loop run until idle before it reads the new texts. Steps
// made here carry random ids and no session; a test that needs a session sets it on the step
// afterwards.
RunRecord::Step stepOf(std::string name, std::string kind, RunRecord::State state, Date started, std::optional<Date> ended,
                 std::optional<std::string> output = std::nullopt, std::optional<std::string> note = std::nullopt) {
    // The record takes the note before the output, the reverse of the parameters. Both are
    // optional strings, so swapping them would still compile.
    return RunRecord::Step{UUID::random(), std::move(name), std::move(kind), state, started, ended, std::move(note), std::move(output),
                     std::nullopt, std::nullopt, std::nullopt};
}

class RunViews : public ViewFixture {
protected:
    RunViews() { start(); }

    // Starts empty, which means that nothing was picked, not that nothing is shown.
    std::shared_ptr<rt::Observable<std::optional<UUID>>> picked = std::make_shared<rt::Observable<std::optional<UUID>>>();
    ui::Binding<std::optional<UUID>> pickedBinding() {
        // The closures hold their own share of the observable instead of the fixture, so it lives
        // as long as any binding to it.
        auto held = picked;
        return ui::Binding<std::optional<UUID>>([held] { return held->get(); }, [held](std::optional<UUID> id) { held->set(id); });
    }
};

TEST(LongOutputs, CountCharactersThenLines) {
    struct Case {
        std::string output;
        bool isLong;
    };
    for (const Case& c : {Case{std::string(300, 'x'), false}, Case{std::string(301, 'x'), true},
                          Case{"one\ntwo\nthree", false}, Case{"one\ntwo\nthree\n", true},
                          Case{"one\r\ntwo\r\nthree\r\n", false}, Case{std::string(299, 'x') + "\u00e9", false},
                          Case{std::string(300, 'x') + "\u00e9", true}}) {
        // The trace is in bytes, so 301 stands for two cases with opposite answers: 301 x's, and
        // 299 x's with the accented letter.
        SCOPED_TRACE(c.output.size());
        EXPECT_EQ(isLongOutput(c.output), c.isLong);
    }
}

TEST_F(RunViews, TheLiveRunComesFirstOnceAndIsShownUntilARunIsPicked) {
    Automation automation = advanced({step(NodeKind::manual)});
    RunRecord first = storedRun("2026-01-10T08:00:00Z");
    RunRecord second = storedRun("2026-01-11T08:00:00Z", true);
    // The live run carries the id of the stored second one, as when a run is already saved while
    // it still goes on. The list must hold it once, in its live form, which is the one without an
    // end.
    RunRecord live = RunRecord::make(second.id, now(), false);
    RunsView view(store, live, {first, second}, pickedBinding());
    std::vector<RunRecord> listed = view.listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].ended, std::nullopt);
    EXPECT_EQ(listed[1].id, first.id);

    // The runs are passed oldest first and listed newest first, so row 0 is the failed second run
    // and row 1 the first.
    auto tree = ui::render([&] { return ui::View(RunsView(store, std::nullopt, {first, second}, pickedBinding())); });
    auto rows = tree.findAll(ui::byRole(ui::Role::row));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].isSelected());  // the newest, though nothing was picked
    EXPECT_TRUE(tree.find(ui::bySymbol("xmark.circle.fill")).exists());
    rows[1].tap();
    EXPECT_EQ(picked->peek(), first.id);
    // The rows are looked up again to read the selection as it stands after the tap.
    EXPECT_TRUE(tree.findAll(ui::byRole(ui::Role::row))[1].isSelected());
    // The second run failed, so this text belongs to the first, which was just picked.
    EXPECT_TRUE(tree.find(byText("Done \u00b7 1m 15s")).exists());
    // A pick that names no run shows the first.
    picked->set(UUID::random());
    EXPECT_TRUE(tree.findAll(ui::byRole(ui::Role::row))[0].isSelected());
}

TEST_F(RunViews, NoRunsShowTheEmptyState) {
    auto tree = ui::render(ui::View(RunsView(store, std::nullopt, {}, pickedBinding())));
    EXPECT_TRUE(tree.find(byText("No runs yet. Press Run, or wait for its schedule.")).exists());
    // The list is left out altogether, not shown empty.
    EXPECT_FALSE(tree.find(ui::byRole(ui::Role::list)).exists());
}

TEST_F(RunViews, ARunningRowCountsUpEverySecondAndShimmers) {
    RunRecord live = RunRecord::make(std::nullopt, now(), false);
    auto tree = ui::render([&] { return ui::View(RunRow(live)); });
    EXPECT_TRUE(tree.find(byText("Running \u00b7 0s \u00b7 by hand")).exists());
    // Moving the clock alone redraws nothing; the loop has to run for the row to pick up the new
    // second.
    loop.clock->advance(std::chrono::seconds(3));
    loop.loop.runUntilIdle();
    EXPECT_TRUE(tree.find(byText("Running \u00b7 3s \u00b7 by hand")).exists());
    RunRecord ended = live;
    // The clock stands three seconds after the start, but the row says 5s: an ended run is
    // measured from its start to its end, not to now. It also drops the word for its state.
    ended.ended = live.date + std::chrono::seconds(5);
    ended.scheduled = true;
    auto done = ui::render([&] { return ui::View(RunRow(ended)); });
    EXPECT_TRUE(done.find(byText("5s \u00b7 scheduled")).exists());
}

TEST_F(RunViews, StepCardsCollapseLongFinishedOutputsAndShowNotesThatDiffer) {
    RunRecord run = RunRecord::make(std::nullopt, now(), false);
    const std::string longText(301, 'x');
    run.steps = {stepOf("Fire", "manual", RunRecord::State::done, now(), now()),
                 stepOf("Shell", "shell", RunRecord::State::done, now() + std::chrono::seconds(2), now() + std::chrono::seconds(5), longText),
                 stepOf("Agent", "agent", RunRecord::State::failed, now() + std::chrono::seconds(5), now() + std::chrono::seconds(9), longText, "It broke"),
                 stepOf("Same", "shell", RunRecord::State::done, now(), now(), "same", "same"),
                 stepOf("Odd", "nonsense", RunRecord::State::done, now(), now() + std::chrono::seconds(1), std::string(300, 'y'))};
    run.steps[2].session = "session-9";
    run.ended = now() + std::chrono::seconds(9);
    auto tree = ui::render([&] { return ui::View(RunDetail(store, run)); });
    EXPECT_TRUE(tree.find(byText("+0s")).exists());          // a trigger: no duration
    EXPECT_TRUE(tree.find(byText("+2s \u00b7 3s")).exists());
    EXPECT_TRUE(tree.find(byText("+0s \u00b7 1s")).exists());  // unknown kind: with its duration
    // The icon for a kind that isn't known.
    EXPECT_TRUE(tree.find(bySymbol("square")).exists());
    EXPECT_TRUE(tree.find(byText("By hand")).exists());
    // A step failed, yet the header says Done: it goes by the run's own outcome, not by its steps.
    EXPECT_TRUE(tree.find(byText("Done \u00b7 9s")).exists());

    // The finished shell step starts collapsed, the failed agent step open with its note in red.
    auto chevrons = tree.findAll(bySymbol("chevron.right") || bySymbol("chevron.down"));
    ASSERT_EQ(chevrons.size(), 2u);
    EXPECT_EQ(chevrons[0].symbol(), "chevron.right");
    EXPECT_EQ(chevrons[0].help(), "Show all of its output");
    EXPECT_EQ(chevrons[1].symbol(), "chevron.down");
    EXPECT_EQ(chevrons[1].help(), "Show less of its output");
    EXPECT_EQ(tree.find(byText("It broke")).color(), AppearancePalette::system().red.resolve({}));
    // The note repeats the output, so the text appears once.
    EXPECT_EQ(tree.findAll(byText("same")).size(), 1u);
    // Both long outputs have the same text, so they are told apart by the order of the steps: 0 is
    // the folded shell step, 1 the open agent step.
    EXPECT_EQ(tree.findAll(byText(longText))[0].lineLimit(), std::optional<std::size_t>(3));
    // Notes and open outputs can be selected and copied; a folded output is the button that opens it.
    EXPECT_TRUE(tree.find(byText("It broke")).isTextSelectable());
    EXPECT_FALSE(tree.findAll(byText(longText))[0].isTextSelectable());
    EXPECT_TRUE(tree.findAll(byText(longText))[1].isTextSelectable());
    EXPECT_FALSE(tree.find(byText("Agent")).isTextSelectable());
    EXPECT_TRUE(tree.find(byText("Show Session")).exists());
    EXPECT_EQ(tree.find(byText("Show Session")).padding().leading, 0);

    // A click on the clipped text opens it.
    tree.findAll(byText(longText))[0].tap();
    // Both are open now, and the opened text has no line limit left.
    EXPECT_EQ(tree.findAll(bySymbol("chevron.down")).size(), 2u);
    EXPECT_EQ(tree.findAll(byText(longText))[0].lineLimit(), std::nullopt);
}

TEST_F(RunViews, OnlyTheTimeTextsRedrawEachSecond) {
    RunRecord run = RunRecord::make(std::nullopt, now(), false);
    // Neither the step nor the run has an end, so the card and the header both have to count on.
    run.steps = {stepOf("Shell", "shell", RunRecord::State::running, now(), std::nullopt, "working")};
    auto tree = ui::render([&] { return ui::View(RunDetail(store, run)); });
    EXPECT_TRUE(tree.find(byText("+0s \u00b7 0s")).exists());
    EXPECT_TRUE(tree.find(byText("Running \u00b7 0s")).exists());
    // Taken after the first render. Two seconds later both time texts have changed, and the count
    // may not be higher than here, which a redraw of the whole detail each second would risk.
    const std::size_t before = tree.tree().bodiesEvaluated();
    loop.clock->advance(std::chrono::seconds(2));
    loop.loop.runUntilIdle();
    EXPECT_TRUE(tree.find(byText("+0s \u00b7 2s")).exists());
    EXPECT_TRUE(tree.find(byText("Running \u00b7 2s")).exists());
    EXPECT_LE(tree.tree().bodiesEvaluated(), before);
}

TEST_F(RunViews, CompactCardsUseAnIconAndNoInset) {
    RunRecord run = RunRecord::make(std::nullopt, now(), false);
    // The note has to differ from the output, or the card would leave it out and there would be no
    // inset to measure.
    RunRecord::Step agent = stepOf("Agent", "agent", RunRecord::State::done, now(), now(), "reply", "a note");
    agent.session = "s-1";
    // The last argument makes the card compact: the session button becomes an icon whose help
    // carries the words, and the note loses the 44 points of inset it has in the full card.
    auto tree = ui::render([&] { return ui::View(StepCard(store, run, agent, true)); });
    EXPECT_FALSE(tree.find(byText("Show Session")).exists());
    EXPECT_EQ(tree.find(bySymbol("arrow.up.forward.square")).help(), "Show Session");
    EXPECT_EQ(tree.find(byText("a note")).padding().leading, 0);
    auto full = ui::render([&] { return ui::View(StepCard(store, run, agent, false)); });
    EXPECT_EQ(full.find(byText("a note")).padding().leading, 44);
}

TEST_F(RunViews, StateMarksAreFourteenPointsWideInThePalette) {
    auto tree = ui::render(ui::HStack({ui::View(StateMark(RunRecord::State::running)), ui::View(StateMark(RunRecord::State::waiting)),
                                       ui::View(StateMark(RunRecord::State::done)), ui::View(StateMark(RunRecord::State::failed))}));
    // The running mark is a progress indicator and has no symbol, so the loop below covers the
    // waiting, done and failed marks only.
    EXPECT_TRUE(tree.find(ui::byRole(ui::Role::progressIndicator)).exists());
    for (const char* symbol : {"hand.raised.fill", "checkmark.circle.fill", "xmark.circle.fill"}) {
        SCOPED_TRACE(symbol);
        auto mark = tree.find(bySymbol(symbol));
        ASSERT_TRUE(mark.exists());
        // Asserted because back() on an empty list is undefined.
        ASSERT_FALSE(mark.frames().empty());
        EXPECT_EQ(mark.frames().back().width, 14);
    }
}

}  // namespace
}  // namespace vexo::clockwork::testing
