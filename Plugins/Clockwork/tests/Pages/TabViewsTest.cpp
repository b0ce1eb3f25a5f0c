// The automation tab and the sidebar section, headless through the view layer: the runs segment's
// title, Run and its help, the schedule switch, the deleted state, the title closure; the section's
// overview and step modes.

#include "tests/ViewFixture.h"

#include "Graph/Graph.h"
#include "Store/TabState.h"
#include "Views/AutomationDetails.h"
#include "Views/AutomationPage.h"

#include "UI/Accessibility.h"

namespace vexo::clockwork::testing {
namespace {

using ui::byLabel;
using ui::bySymbol;
using ui::byText;

// The tab's tests render the automation page on a page state and a graph held by the fixture, so a
// test can set the mode before rendering and inspect both after a tap. Pressing Run adds to the
// fixture's runners, which the test ends itself to see the page return to rest. The sidebar's
// tests render the section on the store alone and steer it by the focused tab and the focused
// step. In both, a tree stays alive while the store changes, and what it shows next is the result
// under test.
class TabViews : public ViewFixture {
protected:
    TabViews() { start(); }

    // Kept across calls of tab(), so the mode and the picked run carry over to the next tab a test
    // renders.
    std::shared_ptr<PageState> page = std::make_shared<PageState>();
    std::shared_ptr<Graph> graph;
    std::vector<std::string> titles;
    ui::Rendered tab(const UUID& id) {
        // Replaced on each call: the member belongs to the tab rendered last, not to earlier trees
        // still in use.
        graph = Graph::make(id, store);
        // The closure holds the fixture itself, so the rendered tree must not outlive it. The
        // trees are locals of the test bodies, which end first.
        return ui::render(ui::View(AutomationPage(store, graph, page, [this](const std::string& title) { titles.push_back(title); })));
    }
};

TEST_F(TabViews, RunsSegmentTitleFollowsTheRunner) {
    Automation automation = advanced({step(NodeKind::manual), hourly(5)});
    auto tree = tab(automation.id);
    EXPECT_TRUE(tree.find(byText("Runs")).exists());
    // Stored after the tab was rendered, so the title has to take up the count by itself.
    storeRuns(automation.id, {storedRun("2026-01-10T08:00:00Z"), storedRun("2026-01-10T09:00:00Z"),
                              storedRun("2026-01-11T08:00:00Z")});
    EXPECT_TRUE(tree.find(byText("Runs (3)")).exists());
    EXPECT_EQ(tree.find(byLabel("Run")).help(), "Fire its Run Buttons (Ctrl+Enter)");
    tree.key({ui::KeyEquivalent::returnKey(), ui::EventModifiers::command});
    ASSERT_EQ(runners.size(), 1u);
    // It has an hourly trigger too, but Run fires only the manual ones when there are any.
    EXPECT_EQ(runners[0]->triggers(), std::vector<UUID>{automation.nodes[0].id});
    // While a run goes on, the dot stands in place of the count.
    EXPECT_TRUE(tree.find(byText("Runs \u25cf")).exists());
    EXPECT_TRUE(tree.find(byText("Stop")).exists());
    // While Stop shows, Command-Return does nothing.
    tree.key({ui::KeyEquivalent::returnKey(), ui::EventModifiers::command});
    EXPECT_EQ(runners.size(), 1u);
    runners[0]->end();
    // The three stored runs and the one that just ended.
    EXPECT_TRUE(tree.find(byText("Runs (4)")).exists());
}

TEST_F(TabViews, RunAndTheSwitchFollowTheTriggers) {
    Automation none = advanced({});
    auto empty = tab(none.id);
    // Without a trigger there is nothing to fire. The help falls back to the wording for
    // schedules, since there is no Run Button either.
    EXPECT_FALSE(empty.find(byLabel("Run")).isEnabled());
    EXPECT_EQ(empty.find(byLabel("Run")).help(), "Fire its schedules now (Ctrl+Enter)");
    EXPECT_FALSE(empty.find(ui::byRole(ui::Role::switchToggle)).exists());

    Automation buttons = advanced({step(NodeKind::manual)});
    auto onlyButtons = tab(buttons.id);
    EXPECT_TRUE(onlyButtons.find(byLabel("Run")).isEnabled());
    // The switch governs schedules and feeds only, so an automation with nothing but Run Buttons
    // has none.
    EXPECT_FALSE(onlyButtons.find(ui::byRole(ui::Role::switchToggle)).exists());

    Automation hourlyOnly = advanced({hourly(5), step(NodeKind::shell)});
    auto tree = tab(hourlyOnly.id);
    auto toggle = tree.find(ui::byRole(ui::Role::switchToggle));
    ASSERT_TRUE(toggle.exists());
    EXPECT_EQ(toggle.isChecked(), true);
    EXPECT_EQ(toggle.help(), "Its schedules and feeds are on");
    EXPECT_TRUE(tree.find(byText(store->automation(hourlyOnly.id)->summary({}, now()))).exists());
    toggle.tap();
    EXPECT_FALSE(store->automation(hourlyOnly.id)->enabled);
    // The switch is looked up again to read its help after the change.
    EXPECT_EQ(tree.find(ui::byRole(ui::Role::switchToggle)).help(), "Its schedules and feeds are paused");
    // A paused automation still runs by hand, from all its triggers.
    tree.find(byLabel("Run")).tap();
    ASSERT_EQ(runners.size(), 1u);
    // With no manual trigger, Run fires the hourly one. The shell step is no trigger and isn't in
    // the list.
    EXPECT_EQ(runners[0]->triggers(), std::vector<UUID>{hourlyOnly.nodes[0].id});
}

TEST_F(TabViews, NameEditsRetitleTheTabAndDeletionShowsTheDeletedState) {
    Automation automation = advanced({step(NodeKind::manual)}, "Builds");
    auto tree = tab(automation.id);
    // One title is reported by rendering alone, before any edit.
    EXPECT_EQ(titles, std::vector<std::string>{"Builds"});
    // An empty name is stored, shown and reported as it is; the tab puts no placeholder in its
    // place, while the sidebar shows "Untitled".
    tree.find(byLabel("Name")).setText("");
    EXPECT_EQ(store->automation(automation.id)->name, "");
    EXPECT_EQ(tree.find(byLabel("Name")).fieldText(), "");
    EXPECT_EQ(titles.back(), "");
    tree.find(byLabel("Name")).setText("B");
    EXPECT_EQ(tree.find(byLabel("Name")).fieldText(), "B");
    EXPECT_EQ(titles.back(), "B");

    // Set to runs first, so that the step button is seen to bring the editor back.
    page->setMode(PageState::Mode::runs);
    tree.find(byText("Add Step\u2026")).tap();
    EXPECT_EQ(page->mode().peek(), PageState::Mode::editor);
    // Asserted because the library is dereferenced next. Opened by this button, it has no click to
    // go by: it stands at a fixed point on the screen and takes its place in the graph from
    // opening().
    ASSERT_TRUE(graph->library());
    EXPECT_EQ(graph->library()->screen, (ui::Point{40, 40}));
    EXPECT_EQ(graph->library()->graph, graph->opening());

    // Deletes at once, without the question that the index asks first.
    tree.find(byText("Delete Automation")).tap();
    EXPECT_FALSE(store->automation(automation.id));
    EXPECT_TRUE(tree.find(byText("This automation was deleted.")).exists());
    EXPECT_TRUE(tree.find(bySymbol("questionmark.square.dashed")).exists());
    EXPECT_FALSE(tree.find(byLabel("Name")).exists());
    // An id the store never held gives the same state as a deleted one.
    EXPECT_TRUE(tab(UUID::random()).find(byText("This automation was deleted.")).exists());
}

TEST_F(TabViews, RunsModeShowsTheNewestRunAndRunClearsThePick) {
    Automation automation = advanced({step(NodeKind::manual)});
    RunRecord older = storedRun("2026-01-10T08:00:00Z");
    RunRecord newer = storedRun("2026-01-11T08:00:00Z", true);
    storeRuns(automation.id, {older, newer});
    page->setMode(PageState::Mode::runs);
    auto tree = tab(automation.id);
    EXPECT_TRUE(tree.findAll(ui::byRole(ui::Role::row))[0].isSelected());
    // Stored oldest first but listed newest first, so row 1 is the older run.
    tree.findAll(ui::byRole(ui::Role::row))[1].tap();
    EXPECT_EQ(page->run().peek(), older.id);
    // Run drops the pick, so the selection goes back to the first row, now the new run. Had the
    // pick stayed, the older run would remain selected while the new one goes on.
    tree.find(byLabel("Run")).tap();
    EXPECT_EQ(page->run().peek(), std::nullopt);
    EXPECT_EQ(tree.findAll(ui::byRole(ui::Role::row)).size(), 3u);
    EXPECT_TRUE(tree.findAll(ui::byRole(ui::Role::row))[0].isSelected());
}

class SidebarView : public ViewFixture {
protected:
    SidebarView() { start(); }
    ui::Rendered section() { return ui::render(ui::View(AutomationDetails(store))); }
    // The tab's own info holds no automation id; only the state stored with the open tab does. So
    // the tab has to be in the workspace before the store is told of the focus. Each call opens a
    // further tab, even for an automation that already has one.
    void focusTab(const UUID& id) {
        TabInfo tab{UUID::random(), std::string(AutomationStore::tabType), "Tab"};
        host->fakeWorkspace->tabs.push_back(OpenTab{tab, TabState{id}.data()});
        store->focused(tab);
    }
};

TEST_F(SidebarView, FollowsTheFocusedAutomationInItsMode) {
    Automation first = advanced({step(NodeKind::manual), step(NodeKind::shell)}, "");
    Automation second = advanced({step(NodeKind::manual)}, "Second");
    auto tree = section();
    // Nothing is focused yet, so no text may be shown. The tree may have no root at all then,
    // which counts as zero texts.
    EXPECT_EQ(tree.root().exists() ? tree.findAll(ui::byKind(ui::NodeKind::text)).size() : 0u, 0u);

    focusTab(first.id);
    EXPECT_TRUE(tree.find(byText("Untitled")).exists());
    EXPECT_TRUE(tree.find(byText("STEPS")).exists());
    EXPECT_FALSE(tree.find(byText("LATEST RUN")).exists());
    // Tapping a step focuses it in the store, under the id of its automation, and the section
    // turns to that step.
    tree.find(byText("Shell")).tap();
    EXPECT_EQ(store->focus().peek().at(first.id), first.nodes[1].id);
    EXPECT_TRUE(tree.find(byText("All Steps")).exists());
    EXPECT_TRUE(tree.find(byText("It hasn't run yet.")).exists());

    focusTab(second.id);
    EXPECT_TRUE(tree.find(byText("Second")).exists());
    // This is a new tab on the first automation, yet it opens on the step chosen before, because
    // the focus is kept by automation and not by tab.
    focusTab(first.id);
    EXPECT_TRUE(tree.find(byText("All Steps")).exists());
    tree.find(byText("All Steps")).tap();
    // Going back to all steps removes the entry instead of leaving an empty one.
    EXPECT_FALSE(store->focus().peek().contains(first.id));

    store->focused(std::nullopt);
    EXPECT_FALSE(tree.find(byText("STEPS")).exists());
}

TEST_F(SidebarView, RunSectionsNameTheFirstFailureAndTheLatestRun) {
    Automation automation = advanced({step(NodeKind::manual), step(NodeKind::shell), step(NodeKind::agent)}, "Work");
    RunRecord older = storedRun("2026-01-10T08:00:00Z");
    // A recorded step is tied to the graph by the id of its node, which is how the section finds
    // what a focused step did in a run.
    older.steps = {RunRecord::Step{automation.nodes[2].id, "Agent", "agent", RunRecord::State::done, older.date, older.date, std::nullopt,
                             "did it", std::nullopt, std::nullopt, std::nullopt}};
    RunRecord latest = storedRun("2026-01-11T08:00:00Z", true);
    latest.steps = {RunRecord::Step{automation.nodes[1].id, "Shell", "shell", RunRecord::State::failed, latest.date, latest.date, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                    RunRecord::Step{UUID::random(), "Other", "shell", RunRecord::State::failed, latest.date, latest.date, "second", std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt}};
    storeRuns(automation.id, {older, latest});
    focusTab(automation.id);
    auto tree = section();
    EXPECT_TRUE(tree.find(byText("LATEST RUN")).exists());
    // The first failure has no note, so the word "failed" stands in for it. The second has one,
    // but only the first failure is named.
    EXPECT_TRUE(tree.find(byText("Shell: failed")).exists());
    EXPECT_FALSE(tree.find(byText("Other: second")).exists());

    // The agent ran in the older run only.
    store->setFocus(automation.id, automation.nodes[2].id);
    // Only the latest run counts: the older run, in which the agent finished, is not used in its
    // place.
    EXPECT_TRUE(tree.find(byText("The latest run didn't reach it.")).exists());
    store->setFocus(automation.id, automation.nodes[1].id);
    EXPECT_TRUE(tree.find(byText("IN THE LATEST RUN")).exists());
    EXPECT_TRUE(tree.find(bySymbol("xmark.circle.fill")).exists());

    // A focus on a step that is gone shows the overview.
    store->setFocus(automation.id, UUID::random());
    EXPECT_TRUE(tree.find(byText("STEPS")).exists());

    // The focused step doesn't exist, so the overview is showing. Its run section changes its
    // heading while a run is live and changes back when it ends.
    ScriptedRunner& runner = running(automation.id);
    EXPECT_TRUE(tree.find(byText("RUNNING NOW")).exists());
    runner.end();
    EXPECT_TRUE(tree.find(byText("LATEST RUN")).exists());
}

}  // namespace
}  // namespace vexo::clockwork::testing
