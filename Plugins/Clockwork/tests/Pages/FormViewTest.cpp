// The simple automation form and its pickers, headless through the view layer: rows by repeat,
// the minute stepper and time picker, the once rule, the folder choices, saving, editing and
// "Advanced"; the value menu and the weekday chips.

#include "tests/ViewFixture.h"

#include "Page/AutomationForm.h"
#include "Page/ValueMenu.h"

#include "UI/Accessibility.h"
#include "UI/Menus.h"

namespace vexo::clockwork::testing {
namespace {

using ui::byLabel;
using ui::byText;

// Each test renders the form, fills it in as a person would and checks both the form's own rows
// and what reached the store. The form's closing callback is counted in `closed`, so a test can
// tell a save or cancel that went through from one that was refused. The callback captures the
// fixture, so a rendered form must not outlive it; trees held as locals of a test body are gone
// before the fixture is.
class FormView : public ViewFixture {
protected:
    FormView() { start(); }

    // A count and not a flag, so a form that closed twice would show.
    int closed = 0;
    ui::Rendered form(AutomationStore::Editing editing = AutomationStore::Editing::fresh()) {
        return ui::render(ui::View(AutomationForm(store, editing, [this] { ++closed; })));
    }

    // Chooses the item titled `item` in the menu showing `shown`.
    static void choose(const ui::Rendered& tree, const std::string& shown, const std::string& item) {
        // The menu is found by the value it shows now, so successive calls must chain: after
        // choosing "Weekly" from "Daily", the next call has to name "Weekly". The assertions are
        // fatal to this helper only; the calling test goes on after a failure.
        auto menu = tree.find(ui::byRole(ui::Role::menu) && byLabel(shown));
        ASSERT_TRUE(menu.exists()) << shown;
        ASSERT_TRUE(menu.find(byText(item)).tap()) << item;
    }
};

// The repeat decides which rows are there: a time for daily, days and a time for weekly, a date
// for once, a minute for hourly. The checks run in one form, each starting from the repeat the one
// before left.
TEST_F(FormView, RowsFollowTheRepeatAndTheMinuteKeepsItsHour) {
    auto tree = form();
    EXPECT_TRUE(tree.find(byText("New automation")).exists());
    EXPECT_TRUE(tree.find(byText("Time")).exists());
    EXPECT_TRUE(tree.find(byLabel("Instructions")).isFocused());

    choose(tree, "Daily", "Weekly");
    EXPECT_TRUE(tree.find(byText("On")).exists());
    EXPECT_TRUE(tree.find(byText("Time")).exists());
    choose(tree, "Weekly", "Once");
    EXPECT_TRUE(tree.find(byText("At")).exists());
    EXPECT_FALSE(tree.find(byText("On")).exists());

    // 09:30, then hourly: minute 30; one step up is 31; back to daily the time reads 00:31.
    choose(tree, "Once", "Daily");
    // The role alone does not tell a time field from other text fields, so the predicate also
    // looks at the kind. It reads the content as a text field's, which holds only for nodes of
    // that role.
    auto time = tree.find(ui::byRole(ui::Role::textField) && ui::Query{[](const ui::Element& e) {
        return std::get<ui::TextFieldContent>(e.node().content).kind == ui::TextFieldKind::time;
    }, "time field"});
    ASSERT_TRUE(time.exists());
    time.setText("09:30");
    // 09:30 is minute 570 of the day, and 570 modulo 60 leaves the 30 shown. The hour is dropped
    // here, which is why the way back to daily gives 00:31 and not 09:31.
    choose(tree, "Daily", "Hourly");
    EXPECT_TRUE(tree.find(byText("Minutes past the hour")).exists());
    EXPECT_TRUE(tree.find(byText(":30")).exists());
    tree.find(byLabel("Increment")).tap();
    EXPECT_TRUE(tree.find(byText(":31")).exists());
    choose(tree, "Hourly", "Daily");
    // Searched for again, since the repeat has changed twice since `time` was found.
    auto again = tree.find(ui::byRole(ui::Role::textField) && ui::Query{[](const ui::Element& e) {
        return std::get<ui::TextFieldContent>(e.node().content).kind == ui::TextFieldKind::time;
    }, "time field"});
    EXPECT_EQ(again.fieldText(), "00:31");

    // The stepper stops at 0 and 59.
    choose(tree, "Daily", "Hourly");
    // Starting from 31, 28 taps reach 59 and the other 12 meet a disabled button and must change
    // nothing.
    for (int i = 0; i < 40; ++i) tree.find(byLabel("Increment")).tap();
    EXPECT_TRUE(tree.find(byText(":59")).exists());
    EXPECT_FALSE(tree.find(byLabel("Increment")).isEnabled());
    // From 59 it takes 59 taps to reach 0, and the last 11 do nothing. The value doesn't wrap
    // round to the other end.
    for (int i = 0; i < 70; ++i) tree.find(byLabel("Decrement")).tap();
    EXPECT_TRUE(tree.find(byText(":00")).exists());
    EXPECT_FALSE(tree.find(byLabel("Decrement")).isEnabled());
}

// Text of spaces alone counts as no instructions. The button and Command-Return obey the same
// rule, so the shortcut can't save what the button would refuse.
TEST_F(FormView, CreateNeedsInstructionsAndAOneOffGetsTheNextTimeOfItsMinute) {
    auto tree = form();
    EXPECT_FALSE(tree.find(byText("Create")).isEnabled());
    tree.find(byLabel("Instructions")).setText("   ");
    EXPECT_FALSE(tree.find(byText("Create")).isEnabled());
    tree.key({ui::KeyEquivalent::returnKey(), ui::EventModifiers::command});
    EXPECT_TRUE(store->list().peek().empty());

    tree.find(byLabel("Instructions")).setText("Tidy the inbox\nand report");
    choose(tree, "Daily", "Once");
    tree.key({ui::KeyEquivalent::returnKey(), ui::EventModifiers::command});
    ASSERT_EQ(store->list().peek().size(), 1u);
    // One call in all: the refused key press above did not close the form.
    EXPECT_EQ(closed, 1);
    const Automation made = store->list().peek().front();
    EXPECT_EQ(made.name, "Tidy the inbox");
    std::optional<SimpleAutomation> read = SimpleAutomation::read(made, now());
    // Fatal because `read` is dereferenced below; an automation that doesn't have the simple shape
    // would give no value.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->repeats, SimpleAutomation::Repeat::once);
    // 09:00 next comes today at 09:00 (now is 08:00).
    EXPECT_EQ(read->once, at("2026-01-12T09:00:00Z"));
    // The new automation is shown by going to its route, and the store's selection stays empty.
    EXPECT_EQ(store->selected().peek(), std::nullopt);
    EXPECT_EQ(pages->route(), AutomationStore::route(made.id));
}

// Saving must carry over the values this test never touches in the form: effort, permission and
// the notify choice. The name follows the new first line because it was still equal to the old
// one.
TEST_F(FormView, EditingKeepsEffortAndPermissionAndFollowsTheTitle) {
    SimpleAutomation original = SimpleAutomation::make(now());
    original.instructions = "First line\nsecond";
    original.effort = "high";
    original.permission = "plan";
    original.model = "custom-model";
    Automation made = store->add(original, Automation::Notify::all);
    auto tree = form(AutomationStore::Editing::of(made.id));
    EXPECT_TRUE(tree.find(byText("Edit automation")).exists());
    // The way to the step editor is offered in a new form but not while editing.
    EXPECT_FALSE(tree.find(byText("Advanced")).exists());
    // A model name made up for the test is shown as it is.
    EXPECT_TRUE(tree.find(byText("custom-model")).exists());
    EXPECT_TRUE(tree.find(byText("Every run")).exists());
    tree.find(byLabel("Instructions")).setText("New first line");
    tree.find(byText("Save")).tap();
    std::optional<Automation> saved = store->automation(made.id);
    EXPECT_EQ(saved->name, "New first line");
    std::optional<SimpleAutomation> read = SimpleAutomation::read(*saved, now());
    EXPECT_EQ(read->effort, "high");
    EXPECT_EQ(read->permission, "plan");
    EXPECT_EQ(saved->notify, Automation::Notify::all);

    // A name the person gave stays.
    rename(made.id, "Mine");
    // Rendered after the rename, so the form starts from a name that no longer matches the first
    // line, and saving leaves that name alone.
    auto second = form(AutomationStore::Editing::of(made.id));
    second.find(byLabel("Instructions")).setText("Other");
    second.find(byText("Save")).tap();
    EXPECT_EQ(store->automation(made.id)->name, "Mine");

    // Deleted meanwhile: a new form.
    auto third = form(AutomationStore::Editing::of(made.id));
    // Removed while the form is open. The same tree turns into a new form, with Create in place of
    // Save.
    store->remove(made.id);
    EXPECT_TRUE(third.find(byText("New automation")).exists());
    EXPECT_TRUE(third.find(byText("Create")).exists());
}

// The menu gives the automation's own folder first, then the focused project, then the others,
// titled by the last part of the path. `/p/b` is both focused and in the list yet comes once;
// `/p/base`, built with `true`, is left out, and `/p/a` is offered although it is in `hidden`.
TEST_F(FormView, FolderChoicesComeOnceEachFocusedFirst) {
    projects->projects = {Project{"/p/a", false}, Project{"/p/base", true}, Project{"/p/b", false}};
    projects->hidden = {"/p/a"};
    projects->focusedFolder = "/p/b";
    auto tree = form();
    EXPECT_TRUE(tree.find(byText("b")).exists());  // the focused project preselected
    auto menu = tree.find(ui::byRole(ui::Role::menu) && byLabel("b"));
    std::vector<std::string> titles;
    for (const ui::Node& item : menu.findAll(ui::byRole(ui::Role::menuItem))) titles.push_back(item.text());
    EXPECT_EQ(titles, (std::vector<std::string>{"Its own folder", "b", "a"}));
    menu.find(byText("Its own folder")).tap();
    EXPECT_TRUE(tree.find(byText("Its own folder")).exists());

    // Without a focused project a new form starts on the automation's own folder.
    projects->focusedFolder.reset();
    auto plain = form();
    EXPECT_TRUE(plain.find(ui::byRole(ui::Role::menu) && byLabel("Its own folder")).exists());
}

// Advanced needs no instructions. It adds an automation at once, stores the steps mode for it so
// that it opens in the editor, and closes the form.
TEST_F(FormView, AdvancedMakesAnUntitledAutomationInTheStepEditor) {
    auto tree = form();
    EXPECT_EQ(tree.find(byText("Advanced")).help(), "Make it in the step editor: triggers, agents, commands, conditions");
    tree.find(byText("Advanced")).tap();
    ASSERT_EQ(store->list().peek().size(), 1u);
    const Automation made = store->list().peek().front();
    EXPECT_EQ(made.name, "Untitled");
    EXPECT_EQ(store->modes().peek().at(made.id), DetailMode::steps);
    EXPECT_EQ(closed, 1);
}

// Typed instructions live in the form until it is saved, so Escape closes it and nothing is added.
TEST_F(FormView, CancelLeavesTheStoreAlone) {
    auto tree = form();
    tree.find(byLabel("Instructions")).setText("Something");
    tree.key({ui::KeyEquivalent::escape(), ui::EventModifiers::none});
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(store->list().peek().empty());
}

// The menu's label comes from the bound value and not from the items, so a value missing from the
// list still has a title while no item is checked.
TEST(ValueMenus, ShowTheSelectionEvenWhenItIsNoItem) {
    auto chosen = std::make_shared<rt::Observable<std::string>>("gone");
    // Both lambdas hold the shared pointer, so the observable lives as long as the binding does.
    ui::Binding<std::string> binding([chosen] { return chosen->get(); }, [chosen](std::string value) { chosen->set(std::move(value)); });
    auto tree = ui::render([&] {
        return ui::View(ValueMenu({"a", "b"}, [](const std::string& value) { return "Title " + value; }, binding));
    });
    EXPECT_TRUE(tree.find(byText("Title gone")).exists());
    for (const ui::Node& item : tree.findAll(ui::byRole(ui::Role::menuItem))) EXPECT_EQ(item.isChecked(), false);
    tree.find(byText("Title b")).tap();
    EXPECT_EQ(chosen->peek(), "b");
    EXPECT_TRUE(tree.find(ui::bySymbol("chevron.up.chevron.down")).exists());
}

// Days are numbered from Sunday as 1, so 2 is Monday and 4 is Wednesday, whatever day the locale
// starts its week on. Only the order of the chips follows the locale.
TEST(DayChipsView, FollowTheWeekAndKeepTheLastDay) {
    // Set before the render, because the chips take their order from the locale: Monday first in
    // British English, Sunday first in US English.
    Place place("UTC", "en_GB");
    auto days = std::make_shared<rt::Observable<std::set<std::int64_t>>>(std::set<std::int64_t>{2});
    ui::Binding<std::set<std::int64_t>> binding([days] { return days->get(); }, [days](std::set<std::int64_t> value) { days->set(std::move(value)); });
    auto tree = ui::render([&] { return ui::View(DayChips(binding)); });
    auto chips = tree.findAll(ui::byRole(ui::Role::button));
    ASSERT_EQ(chips.size(), 7u);
    EXPECT_EQ(chips.front().accessibilityLabel(), "Monday");
    EXPECT_EQ(chips.back().accessibilityLabel(), "Sunday");
    EXPECT_EQ(chips.front().help(), "Monday");
    EXPECT_TRUE(chips.front().isSelected());
    // Monday is the only day chosen, so this tap is ignored and the set never becomes empty. With
    // Wednesday added the set is {2, 4}, and the same tap then removes Monday and leaves {4}.
    tree.find(byLabel("Monday")).tap();
    EXPECT_EQ(days->peek(), std::set<std::int64_t>{2});
    tree.find(byLabel("Wednesday")).tap();
    tree.find(byLabel("Monday")).tap();
    EXPECT_EQ(days->peek(), std::set<std::int64_t>{4});

    // Covers the first place until the end of the test. Locals are destroyed in reverse order, so
    // this one goes before `place`.
    Place american("UTC", "en_US");
    auto us = ui::render([&] { return ui::View(DayChips(binding)); });
    EXPECT_EQ(us.findAll(ui::byRole(ui::Role::button)).front().accessibilityLabel(), "Sunday");
    EXPECT_TRUE(us.find(byText("S")).exists());
}

}  // namespace
}  // namespace vexo::clockwork::testing
