// The automations index and its rows, headless through the view layer: filters, the order of next
// runs, search, empty lines, project scope tabs, the delete confirmation, and the rows' when texts
// and marks.

#include "tests/ViewFixture.h"

#include "Page/AutomationIndex.h"
#include "Page/IndexRow.h"

#include "UI/Accessibility.h"

namespace vexo::clockwork::testing {
namespace {

using ui::byLabel;
using ui::bySymbol;
using ui::byText;

// The tests fill the store through the fixture, render the index over it, then find nodes by text,
// label, role or symbol and tap, type or press keys. A tree is often kept while the store or the
// focused project changes and read again afterwards, so those expectations also check that the
// view follows the change. Results that leave the view, such as a deletion, the chosen scope or an
// opened form, are read from the store. Where the tree can't tell two cases apart, the tests call
// the functions behind the rows directly.
class IndexView : public ViewFixture {
protected:
    IndexView() { start(); }

    ui::Rendered index() { return ui::render(ui::View(AutomationIndex(store))); }

    // The rows' names, in the order shown (the names are the 14-point texts).
    static std::vector<std::string> names(const ui::Rendered& tree) {
        // Names are recognised by font size alone, so another 14-point text in the index would be
        // counted as a row and break the exact lists compared below.
        std::vector<std::string> shown;
        for (const ui::Node& text : tree.findAll(ui::byKind(ui::NodeKind::text)))
            if (text.font().size == 14) shown.push_back(text.text());
        return shown;
    }

    // Made from a manual trigger alone, so it has no schedule and no next run. The result is read
    // back from the store because the local copy was taken before the switch and still says
    // enabled.
    Automation paused(std::string name) {
        Automation made = advanced({step(NodeKind::manual)}, std::move(name));
        store->setEnabled(made.id, false);
        return *store->automation(made.id);
    }
};

// The count stays at 3 while the list shrinks to two rows and then to one: it counts what the
// store holds, not what the filter lets through.
TEST_F(IndexView, FiltersKeepTheCountOfAll) {
    simple("Summarise the day");
    simple("Check the builds");
    paused("Old one");
    auto tree = index();
    EXPECT_TRUE(tree.find(byText("3")).exists());
    EXPECT_EQ(names(tree).size(), 3u);
    tree.find(byText("Active")).tap();
    // Both repeat alike, so the name decides, although "Summarise the day" was added first.
    EXPECT_EQ(names(tree), (std::vector<std::string>{"Check the builds", "Summarise the day"}));
    EXPECT_TRUE(tree.find(byText("3")).exists());
    tree.find(byText("Paused")).tap();
    EXPECT_EQ(names(tree), std::vector<std::string>{"Old one"});
    EXPECT_TRUE(tree.find(byText("3")).exists());
}

TEST_F(IndexView, RowsListInTheOrderTheyNextRunThenByName) {
    // The times are minutes after midnight and now is 08:00, so 570 is 9:30 and 600 is 10:00, both
    // still to come today. The two at 9:30 tie and fall back to their names.
    simple("Late", SimpleAutomation::Repeat::daily, 600);
    simple("Early b", SimpleAutomation::Repeat::daily, 570);
    simple("Early a", SimpleAutomation::Repeat::daily, 570);
    paused("beta");
    paused("Alpha");
    Automation first = advanced({step(NodeKind::manual)}, "Same");
    Automation second = advanced({step(NodeKind::manual)}, "Same");
    // 500 is 8:20, which would put it first if it were enabled. Paused, it has no next run and is
    // sorted by name among the others without one.
    Automation scheduledButPaused = simple("Paused daily", SimpleAutomation::Repeat::daily, 500);
    store->setEnabled(scheduledButPaused.id, false);
    auto tree = index();
    // After the three with a next run, paused and unscheduled ones mix in one group by name.
    // Capitals sort before small letters there, so "beta" comes last, after "Same".
    EXPECT_EQ(names(tree), (std::vector<std::string>{"Early a", "Early b", "Late", "Alpha", "Paused daily", "Same", "Same",
                                                     "beta"}));
    // Two with no schedule and one name keep the store's order.
    AutomationIndex view(store);
    // The two rows read the same in the tree, so the order is checked by id on the list the view
    // builds.
    std::vector<UUID> order;
    for (const IndexedAutomation& item : view.shown(now()))
        if (item.automation.name == "Same") order.push_back(item.automation.id);
    EXPECT_EQ(order, (std::vector<UUID>{first.id, second.id}));
}

// The second name shown is only the first line of its instructions, so a match on "deploy" there
// has to come from the second line.
TEST_F(IndexView, SearchMatchesNamesAndSimpleInstructions) {
    simple("Nightly Deploy");
    simple("Look at what changed\nthen deploy it");
    advanced({step(NodeKind::manual), step(NodeKind::agent, {{"prompt", NodeValue::text("deploy all")}})}, "Other");
    auto tree = index();
    EXPECT_FALSE(tree.find(ui::byRole(ui::Role::textField)).exists());
    tree.find(byLabel("Search")).tap();
    auto field = tree.find(ui::byRole(ui::Role::textField));
    ASSERT_TRUE(field.exists());
    EXPECT_TRUE(field.isFocused());
    // The blanks around the query are ignored and so is case: "  deploy \t" finds "Nightly
    // Deploy".
    field.type("  deploy \t");
    // The advanced automation mentions it only in its steps: matched by name only.
    EXPECT_EQ(names(tree), (std::vector<std::string>{"Look at what changed", "Nightly Deploy"}));

    // Clearing empties the field but leaves it open, with all three rows back; Escape, further
    // down, closes it and brings the Search button back.
    tree.find(byLabel("Clear Search")).tap();
    EXPECT_EQ(tree.find(ui::byRole(ui::Role::textField)).fieldText(), "");
    EXPECT_TRUE(tree.find(ui::byRole(ui::Role::textField)).exists());
    EXPECT_EQ(names(tree).size(), 3u);

    tree.find(ui::byRole(ui::Role::textField)).type("zzz");
    EXPECT_TRUE(tree.find(byText("No automations match \u201czzz\u201d")).exists());
    tree.key({ui::KeyEquivalent::escape(), ui::EventModifiers::none});
    EXPECT_FALSE(tree.find(ui::byRole(ui::Role::textField)).exists());
    EXPECT_TRUE(tree.find(byLabel("Search")).exists());
}

TEST_F(IndexView, EmptyLinesSayWhyNothingIsListed) {
    {
        auto tree = index();
        EXPECT_TRUE(tree.find(byText("No automations yet")).exists());
        EXPECT_TRUE(tree.find(byText("Give Claude instructions to run on a schedule, like a daily summary of what changed.")).exists());
        EXPECT_FALSE(tree.find(byText("0")).exists());
        // With nothing in the store, the line about having no automations wins over the one about
        // a search that matches nothing.
        tree.find(byLabel("Search")).tap();
        tree.find(ui::byRole(ui::Role::textField)).type("x");
        EXPECT_TRUE(tree.find(byText("No automations yet")).exists());
    }
    simple("Summarise");
    auto tree = index();
    tree.find(byText("Paused")).tap();
    EXPECT_TRUE(tree.find(byText("None paused")).exists());
    tree.find(byLabel("Search")).tap();
    // The Paused filter is still on, so nothing is listed. The message is chosen by the text as
    // typed: three spaces count as a search here and are quoted untrimmed.
    tree.find(ui::byRole(ui::Role::textField)).type("   ");
    EXPECT_TRUE(tree.find(byText("No automations match \u201c   \u201d")).exists());

    // A project none of them works in.
    projects->projects = {Project{"/work/site", false}};
    // The folder has to be set before changed() is called, since that call is what announces it.
    // The message names the project by the last part of its path, "site" for "/work/site".
    projects->focusedFolder = "/work/site";
    projects->changed();
    auto scoped = index();
    EXPECT_TRUE(scoped.find(byText("None in site")).exists());
}

TEST_F(IndexView, ScopeTabsChooseTheProjectOrAll) {
    const std::string site = (scratch.path() / "work").string();
    simple("In the project");
    advanced({step(NodeKind::manual)}, "Elsewhere");
    auto unscoped = index();
    // The scope tabs are there only while a project is focused; without one, automations of every
    // folder are listed.
    EXPECT_FALSE(unscoped.find(byText("All projects")).exists());
    EXPECT_EQ(names(unscoped).size(), 2u);

    projects->projects = {Project{site, false}};
    projects->focusedFolder = site;
    projects->changed();
    auto tree = index();
    EXPECT_EQ(names(tree), std::vector<std::string>{"In the project"});
    // The project's tab lists one row, yet the count is still of both automations.
    EXPECT_TRUE(tree.find(byText("2")).exists());
    tree.find(byText("All projects")).tap();
    // The chosen tab is kept in the store, not in the view, which is why a change of project can
    // reset it below.
    EXPECT_TRUE(store->allProjects().peek());
    EXPECT_EQ(names(tree).size(), 2u);
    tree.find(byText("work")).tap();
    EXPECT_EQ(names(tree), std::vector<std::string>{"In the project"});
    // All projects is chosen again so that the change of folder has something to undo; otherwise
    // the last expectation would hold without any reset.
    tree.find(byText("All projects")).tap();
    // Entering another project goes back to the project's tab.
    projects->focusedFolder = "/elsewhere";
    projects->changed();
    EXPECT_FALSE(store->allProjects().peek());
}

TEST_F(IndexView, DeletingAsksFirst) {
    Automation kept = simple("Keep me");
    auto tree = index();
    ASSERT_FALSE(tree.find(byText("Delete \u201cKeep me\u201d?")).exists());
    auto menus = tree.find(byText("Keep me"));
    // The row's context menu hands over to the confirmation.
    std::vector<ui::Node> contexts;
    // Climbs from the name's text towards the root and stops at the nearest node that has a
    // context menu. The size is asserted next because contexts[0] is used without another check.
    for (ui::Node up = menus; up.exists() && contexts.empty(); up = up.parent()) contexts = up.contextMenus();
    ASSERT_EQ(contexts.size(), 1u);
    contexts[0].find(byText("Delete\u2026")).tap();
    EXPECT_TRUE(tree.find(byText("Delete \u201cKeep me\u201d?")).exists());
    EXPECT_TRUE(tree.find(byText("It won't run again. Threads it started stay.")).exists());
    // Cancel closes the question and leaves the automation in the store; only the confirmation's
    // own button removes it.
    tree.find(byText("Cancel")).tap();
    EXPECT_FALSE(tree.find(byText("Delete \u201cKeep me\u201d?")).exists());
    EXPECT_TRUE(store->automation(kept.id));

    // The loop stops as soon as contexts holds something, so without this it would not climb at
    // all and the menu found before the cancel would be used again.
    contexts.clear();
    for (ui::Node up = tree.find(byText("Keep me")); up.exists() && contexts.empty(); up = up.parent()) contexts = up.contextMenus();
    contexts[0].find(byText("Delete\u2026")).tap();
    // The confirming button reads "Delete" without the ellipsis that the menu's item carries.
    tree.find(byText("Delete")).tap();
    EXPECT_FALSE(store->automation(kept.id));
    EXPECT_FALSE(tree.find(byText("Keep me")).exists());
    EXPECT_FALSE(tree.find(byText("Delete \u201cKeep me\u201d?")).exists());
}

// The index only records the request in the store; showing the form is up to the page around it,
// so the store is what is checked.
TEST_F(IndexView, NewAutomationOpensTheForm) {
    auto tree = index();
    tree.find(byText("New automation")).tap();
    EXPECT_EQ(store->editing().peek(), AutomationStore::Editing::fresh());
}

TEST_F(IndexView, WhenTextsOfSimpleAndAdvancedAutomations) {
    // Due tomorrow at 07:00 (now is Monday 08:00 UTC).
    Automation daily = simple("Daily one", SimpleAutomation::Repeat::daily, 420);
    // 420 minutes is 7:00, already past at 08:00, hence tomorrow. The gap before AM is a narrow
    // no-break space, so a plain space in the expected text would not match.
    EXPECT_EQ(when(daily, {}, now()), "Daily at 7:00\u202fAM \u00b7 Next Tomorrow 7:00\u202fAM");
    store->setEnabled(daily.id, false);
    // Paused, it keeps its schedule text but loses the part about the next run. The automation is
    // fetched again because the local copy still says enabled.
    EXPECT_EQ(when(*store->automation(daily.id), {}, now()), "Daily at 7:00\u202fAM");

    // A one-off whose time has passed.
    SimpleAutomation form = SimpleAutomation::make(now());
    form.instructions = "Once";
    form.repeats = SimpleAutomation::Repeat::once;
    // An hour before now is 07:00, so this one can't come due again. It reads "Done" only while
    // enabled; once paused it must say something else.
    form.once = now() - std::chrono::hours(1);
    Automation once = store->add(form, Automation::Notify::important);
    EXPECT_EQ(when(*store->automation(once.id), {}, now()), "Done");
    store->setEnabled(once.id, false);
    EXPECT_NE(when(*store->automation(once.id), {}, now()), "Done");

    Automation button = advanced({step(NodeKind::manual), step(NodeKind::shell)}, "Buttons");
    // An advanced automation has no text of its own here: the row shows its summary.
    EXPECT_EQ(when(button, {}, now()), button.summary({}, now()));
    auto tree = index();
    EXPECT_TRUE(tree.find(bySymbol("point.3.connected.trianglepath.dotted")).exists());
    EXPECT_TRUE(tree.find(byText("Daily at 7:00\u202fAM")).exists());
}

TEST_F(IndexView, RowMarksFollowLiveAndFailedRuns) {
    Automation watched = advanced({step(NodeKind::manual)}, "Watched");
    storeRuns(watched.id, {storedRun("2026-01-11T08:00:00Z", true)});
    auto tree = index();
    EXPECT_TRUE(tree.find(bySymbol("exclamationmark.circle.fill")).exists());
    EXPECT_EQ(tree.find(bySymbol("exclamationmark.circle.fill")).help(), "Its last run failed");
    // A live run takes the place of the failure mark at once, though the failed run is still
    // stored.
    ScriptedRunner& runner = running(watched.id);
    EXPECT_TRUE(tree.find(ui::byRole(ui::Role::progressIndicator)).exists());
    EXPECT_FALSE(tree.find(bySymbol("exclamationmark.circle.fill")).exists());
    store->setEnabled(watched.id, false);
    EXPECT_TRUE(tree.find(byText("Paused")).exists());
    EXPECT_TRUE(tree.find(ui::byRole(ui::Role::progressIndicator)).exists());
    // The run that just ended is now the last one and did not fail, so the mark of the older
    // failure must not come back.
    runner.end();
    EXPECT_FALSE(tree.find(ui::byRole(ui::Role::progressIndicator)).exists());
    EXPECT_FALSE(tree.find(bySymbol("exclamationmark.circle.fill")).exists());

    // The last row has no divider; the others one, indented 54 points.
    advanced({step(NodeKind::manual)}, "Zed");
    auto two = index();
    // Only indented separators are collected, which leaves out others the index may draw from edge
    // to edge. Two rows then give exactly one.
    std::vector<double> insets;
    for (const ui::Node& divider : two.findAll(ui::byRole(ui::Role::separator)))
        if (divider.padding().leading > 0) insets.push_back(divider.padding().leading);
    EXPECT_EQ(insets, std::vector<double>{54});
}

}  // namespace
}  // namespace vexo::clockwork::testing
