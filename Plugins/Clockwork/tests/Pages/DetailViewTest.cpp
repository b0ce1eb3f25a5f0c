// The automation detail and its overview, headless through the view layer: the header's controls
// by trigger kind, run state and shape, the modes, the name field, the instructions written
// through, the schedule rows and the run lines.

#include "tests/ViewFixture.h"

#include "Page/AutomationDetail.h"
#include "Page/Overview.h"

#include "UI/Accessibility.h"

namespace vexo::clockwork::testing {
namespace {

using ui::byLabel;
using ui::bySymbol;
using ui::byText;

// Each test builds an automation through the fixture, renders its detail page against the
// fixture's store, then taps, types or presses keys in the rendered tree and reads the result back
// from the tree, the store or the list of runners. The tree stays live: one rendered before a
// change is asked again after it and must show the new state. GoogleTest constructs a new fixture
// for each test, so nothing a test stores reaches the next.
class DetailView : public ViewFixture {
protected:
    DetailView() { start(); }

    // Takes the id and not the automation, since the page reads its record from the store.
    // Rendering the same id twice gives two views over one stored record and one stored mode.
    ui::Rendered detail(const UUID& id) { return ui::render(ui::View(AutomationDetail(store, id))); }
};

// Walks a table of step lists through one set of checks. An empty automation still shows Run now,
// only disabled; a schedule adds Pause and can also be run by hand; a manual trigger alone has
// nothing to pause.
TEST_F(DetailView, HeaderControlsFollowTheTriggersTheRunAndTheShape) {
    struct Case {
        std::string name;
        std::vector<Node> nodes;
        bool runEnabled;
        bool pause;
    };
    for (const Case& c : {Case{"Nothing", {}, false, false},
                          Case{"Button", {step(NodeKind::manual), step(NodeKind::shell)}, true, false},
                          Case{"Hourly", {hourly(5), step(NodeKind::shell)}, true, true},
                          Case{"Both", {step(NodeKind::manual), hourly(5)}, true, true}}) {
        SCOPED_TRACE(c.name);
        Automation automation = advanced(c.nodes, c.name);
        auto tree = detail(automation.id);
        auto run = tree.find(byText("Run now"));
        // Fatal, because the lines below ask this element for its state. The button must be there
        // in the disabled case too.
        ASSERT_TRUE(run.exists());
        EXPECT_EQ(run.isEnabled(), c.runEnabled);
        EXPECT_EQ(tree.find(byText("Pause")).exists(), c.pause);
        // An automation made by `advanced` has no form and no overview to offer, whatever its
        // triggers, so Steps is the mode it opens in.
        EXPECT_FALSE(tree.find(byText("Edit")).exists());
        EXPECT_FALSE(tree.find(byText("Overview")).exists());
        EXPECT_TRUE(tree.find(byText("Steps")).isSelected());
        EXPECT_TRUE(tree.find(bySymbol("point.3.connected.trianglepath.dotted")).exists());
        // Command-Return runs only when Run now is enabled.
        const std::size_t before = runners.size();
        tree.key({ui::KeyEquivalent::returnKey(), ui::EventModifiers::command});
        // Measured against the count taken just before the key, so runs started by earlier cases
        // of the loop don't matter. For "Nothing" the shortcut must start no run at all.
        EXPECT_EQ(runners.size(), before + (c.runEnabled ? 1 : 0));
        if (c.runEnabled) {
            EXPECT_TRUE(tree.find(byText("Stop")).exists());
            EXPECT_EQ(tree.find(byLabel("Stop")).help(), "Stop waiting on its steps; threads it started keep running");
            EXPECT_FALSE(tree.find(byText("Run now")).exists());
            // Ends the run from outside the view. The same tree must then swap Stop back to Run
            // now without a new render.
            runners.back()->end();
            EXPECT_TRUE(tree.find(byText("Run now")).exists());
        }
    }
}

// The fixture's simple automation runs daily at 9:00, and its name plays no part here. Pausing
// goes through the store, and the header's symbol, schedule line and button then follow from the
// stored state.
TEST_F(DetailView, ASimpleAutomationShowsEditAndPausesWithItsSchedule) {
    Automation automation = simple("Summarise the day");
    auto tree = detail(automation.id);
    EXPECT_TRUE(tree.find(byText("Overview")).isSelected());
    EXPECT_TRUE(tree.find(byText("Edit")).exists());
    EXPECT_TRUE(tree.find(bySymbol("clock")).exists());
    tree.find(byText("Pause")).tap();
    EXPECT_FALSE(store->automation(automation.id)->enabled);
    EXPECT_TRUE(tree.find(bySymbol("pause.circle")).exists());
    // The text holds a middle dot and, before AM, the narrow no-break space U+202F that ICU puts
    // in US English times. A plain space there would be a different string.
    EXPECT_TRUE(tree.find(byText("Paused \u00b7 Daily at 9:00\u202fAM")).exists());
    // The control that read Pause is now labelled Resume, with its own help text.
    EXPECT_EQ(tree.find(byLabel("Resume")).help(), "Start its schedules and feeds again");
    tree.find(byText("Edit")).tap();
    // Edit changes no automation; it only records in the store which one is being edited.
    EXPECT_EQ(store->editing().peek(), AutomationStore::Editing::of(automation.id));

    // The chosen mode is kept per automation.
    tree.find(byText("Runs")).tap();
    // A second, separate view of the same id opens on Runs, which shows that the choice is held
    // outside the first view.
    EXPECT_EQ(detail(automation.id).find(byText("Runs")).isSelected(), true);
    // An advanced automation never shows the overview, even when it was stored.
    Automation steps = advanced({step(NodeKind::manual)});
    // Puts a mode in the store that this automation can't show. The page falls back to Steps
    // instead of drawing an overview.
    store->setMode(steps.id, DetailMode::overview);
    EXPECT_TRUE(detail(steps.id).find(byText("Steps")).isSelected());
}

// There is no commit step for the name: each `setText` is at once in the store, in the field and
// in the page's title. An empty name is accepted as it is.
TEST_F(DetailView, TheNameSavesOnEveryKeystrokeAndTheMenuAsksBeforeDeleting) {
    Automation automation = simple("Summarise the day");
    auto tree = detail(automation.id);
    auto name = tree.find(byLabel("Name"));
    ASSERT_TRUE(name.exists());
    name.setText("Daily notes");
    EXPECT_EQ(store->automation(automation.id)->name, "Daily notes");
    EXPECT_EQ(tree.find(byLabel("Name")).fieldText(), "Daily notes");
    EXPECT_EQ(pages->title(std::string(AutomationStore::pageID)), std::optional<std::string>("Daily notes"));
    name.setText("");
    EXPECT_EQ(store->automation(automation.id)->name, "");

    tree.find(byText("Delete\u2026")).tap();
    // The question quotes the current name, which was emptied above, so nothing stands between the
    // quotation marks. Until it is confirmed the automation stays in the store.
    EXPECT_TRUE(tree.find(byText("Delete \u201c\u201d?")).exists());
    tree.find(byText("Cancel")).tap();
    EXPECT_TRUE(store->automation(automation.id));

    tree.find(byText("Add Step\u2026")).tap();
    // Add Step moves even a simple automation, which opens on its overview, to the step editor.
    EXPECT_EQ(store->modes().peek().at(automation.id), DetailMode::steps);
}

// The name is the first line of the instructions for as long as it still equals that line. Editing
// the text then renames the automation; once the two differ, the name is left alone.
TEST_F(DetailView, InstructionsWriteThroughAndRenameANameMadeFromThem) {
    Automation automation = simple("Summarise the day\nin three lines");
    auto tree = detail(automation.id);
    auto editor = tree.find(byLabel("Instructions"));
    ASSERT_TRUE(editor.exists());
    EXPECT_EQ(editor.fieldText(), "Summarise the day\nin three lines");
    EXPECT_EQ(store->automation(automation.id)->name, "Summarise the day");

    // A copy of the whole record, so the comparisons below catch a change in any compared field
    // and not just in the instructions. Blank text is not written, and writing the same text again
    // changes nothing.
    const Automation before = *store->automation(automation.id);
    editor.setText("   \n ");
    EXPECT_EQ(*store->automation(automation.id), before);
    editor.setText("Summarise the day\nin three lines");
    EXPECT_EQ(*store->automation(automation.id), before);

    editor.setText("Write the release notes\nfrom the log");
    std::optional<Automation> renamed = store->automation(automation.id);
    EXPECT_EQ(renamed->name, "Write the release notes");
    // Reads the stored steps back as a simple automation. Both lines must survive, though only the
    // first became the name.
    EXPECT_EQ(SimpleAutomation::read(*renamed, now())->instructions, "Write the release notes\nfrom the log");

    // A name the person gave stays.
    rename(automation.id, "Mine");
    auto again = detail(automation.id);
    again.find(byLabel("Instructions")).setText("Something else");
    EXPECT_EQ(store->automation(automation.id)->name, "Mine");
}

// The clock of the fixture stands at 08:00 on Monday 12 January 2026, so the daily 9:00 run is
// still to come today, the 11th reads as yesterday and the 10th as Saturday.
TEST_F(DetailView, ScheduleRowsAndRunLines) {
    Automation automation = simple("Summarise the day");
    auto tree = detail(automation.id);
    EXPECT_TRUE(tree.find(byText("Daily at 9:00\u202fAM")).exists());
    EXPECT_TRUE(tree.find(byText("Today 9:00\u202fAM")).exists());
    EXPECT_TRUE(tree.find(byText("Default \u00b7 Full access")).exists());
    EXPECT_TRUE(tree.find(byText("Important updates")).exists());
    EXPECT_TRUE(tree.find(byText("~/work")).exists());
    EXPECT_TRUE(tree.find(byText("No runs yet. The first is Today 9:00\u202fAM.")).exists());
    // A paused automation has no next run, so the empty list drops its second sentence. It is
    // enabled again before runs are stored.
    store->setEnabled(automation.id, false);
    EXPECT_TRUE(tree.find(byText("No runs yet.")).exists());
    EXPECT_TRUE(tree.find(byText("Paused")).exists());
    store->setEnabled(automation.id, true);

    RunRecord older = storedRun("2026-01-10T08:00:00Z");
    RunRecord newer = storedRun("2026-01-11T08:00:00Z", true, false);
    // The step's text opens with two empty lines, so the run's line must read "It broke". Its
    // session is what gives this run a thread to open; the older run has none.
    RunRecord::Step agent{UUID::random(), "Agent", "agent", RunRecord::State::failed, newer.date, newer.date, "\n\nIt broke\nbadly", std::nullopt,
                    "session-1", "claude", "/tmp"};
    newer.steps.push_back(agent);
    // Handed over oldest first, while the page lists the newest first.
    storeRuns(automation.id, {older, newer});
    auto lines = tree.findAll(bySymbol("chevron.right"));
    EXPECT_EQ(lines.size(), 1u);  // only the run with a thread
    EXPECT_TRUE(tree.find(byText("It broke")).exists());
    EXPECT_TRUE(tree.find(byText("Failed")).exists());
    EXPECT_TRUE(tree.find(byText("Finished")).exists());
    EXPECT_EQ(tree.findAll(byText("Run now")).size(), 2u);  // the header's button and the run by hand
    // Newest first: yesterday's run above Saturday's.
    auto starts = tree.findAll(byText("Yesterday 8:00\u202fAM") || byText("Sat 8:00\u202fAM"));
    // Fatal, since the next line indexes the result.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].text(), "Yesterday 8:00\u202fAM");
    std::vector<std::string> helps;
    for (const ui::Node& button : tree.findAll(ui::byRole(ui::Role::button)))
        if (auto help = button.help(); help && *help == "Open this run's thread") helps.push_back(*help);
    EXPECT_EQ(helps.size(), 1u);
}

// Tests the function alone, with no store or view. A run without steps has no line to show.
TEST(RunDetailLines, FirstNonEmptyLineOfTheAgentsOutputElseTheLastNote) {
    RunRecord run = RunRecord::make(std::nullopt, Date{}, false);
    EXPECT_EQ(runDetailLine(run), std::nullopt);
    // Both U+2028 and the CR LF pair count as line breaks, so the first line with text is "Done
    // it". With no session, this step is not taken for an agent's.
    RunRecord::Step last{UUID::random(), "Shell", "shell", RunRecord::State::done, Date{}, Date{}, "\u2028\r\nDone it", std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt};
    run.steps.push_back(last);
    EXPECT_EQ(runDetailLine(run), "Done it");
    RunRecord::Step agent = last;
    agent.session = "s";
    agent.output = "\r\n\u0085Reply line\nmore";
    // The agent goes in front of the shell step, whose "Done it" is still the last note. The
    // agent's output wins all the same, and U+0085 is skipped as one more line break.
    run.steps.insert(run.steps.begin(), agent);
    EXPECT_EQ(runDetailLine(run), "Reply line");
}

}  // namespace
}  // namespace vexo::clockwork::testing
