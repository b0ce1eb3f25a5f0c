// The inline field editors headless: steppers and their bounds, the time picker, weekday chips in
// the locale's order, choice menus, the folder field, and writes to a step that is gone.

#include "tests/GraphFixture.h"

#include "Graph/FieldEditor.h"

#include "UI/Driver.h"

namespace vexo::clockwork {
namespace {

using namespace ui;
using testing::placed;

// Checks the path from a control to the stored value and back. A test opens a graph with placed
// steps, renders the editor of one port, finds a control by text, label or role, acts on it and
// reads the result from the automation. The rendered editor reads the automation again whenever it
// is built, so a test can also write to the store directly and look at the same Rendered
// afterwards. The graph has to be opened before an editor is made, because the render closure
// captures the graph as it is at that moment.
class FieldEditors : public testing::GraphFixture {
protected:
    // The editor of the step's port, drawn again whenever the automation changes.
    Rendered editor(const UUID& step, std::string_view port) {
        // The closure runs again after this method has returned, so it holds copies. The port
        // becomes a std::string because a string_view would not keep its characters alive.
        return render([graph = graph, step, port = std::string(port)] {
            std::optional<Automation> automation = graph->store().automation(graph->id());
            const Node* shown = automation ? automation->node(step) : nullptr;
            // A step or automation that is gone draws an empty view. The port lookup below has no
            // such guard, so the name passed in must be an input of the step's kind.
            if (!shown) return View();
            const NodePort* found = input(shown->kind, port);
            return View(FieldEditor{graph, *shown, *found});
        });
    }
    // Gives nullopt for a key the step has no value for, which keeps "not written" apart from a
    // stored empty text. The step itself must exist, as its pointer is not checked.
    std::optional<NodeValue> stored(const UUID& step, const std::string& key) {
        const Automation now = current();
        const Node* found = now.node(step);
        auto value = found->values.find(key);
        return value == found->values.end() ? std::nullopt : std::optional<NodeValue>(value->second);
    }
};

TEST_F(FieldEditors, SteppersShowTheirDefaultAndWriteWithinTheirBounds) {
    Node feed = placed(NodeKind::feed, 0, 0);
    Node idle = placed(NodeKind::idle, 0, 200);
    Node hourly = placed(NodeKind::hourly, 0, 400);
    // Clearing the values makes the "10 min" and "0 days" below come from a default and not from
    // anything placed() filled in.
    feed.values.clear();
    idle.values.clear();
    hourly.values = {{"at", NodeValue::number(59)}};
    open({feed, idle, hourly});

    Rendered every = editor(feed.id, "every");
    EXPECT_TRUE(every.find(byText("10 min")).exists());
    every.find(byLabel("Increment")).tap();
    // With nothing stored, the first tap counts from the default shown: 10 + 1 = 11.
    EXPECT_EQ(stored(feed.id, "every"), NodeValue::number(11));

    Rendered days = editor(idle.id, "days");
    EXPECT_TRUE(days.find(byText("0 days")).exists());
    days.find(byLabel("Increment")).tap();
    EXPECT_GE(*stored(idle.id, "days")->asNumber(), 1);
    // 3650 is the upper bound for days. It is written past the editor, so the disabled button also
    // shows that the existing Rendered was drawn again.
    type(idle.id, "days", NodeValue::number(3650));
    EXPECT_FALSE(days.find(byLabel("Increment")).isEnabled());

    Rendered minute = editor(hourly.id, "at");
    EXPECT_TRUE(minute.find(byText(":59")).exists());
    EXPECT_FALSE(minute.find(byLabel("Increment")).isEnabled());
    minute.find(byLabel("Decrement")).tap();
    EXPECT_EQ(stored(hourly.id, "at"), NodeValue::number(58));
    type(hourly.id, "at", NodeValue::number(5));
    EXPECT_TRUE(minute.find(byText(":05")).exists());
}

TEST_F(FieldEditors, WeekdayChipsFollowTheLocalesWeekAndStoreCalendarNumbers) {
    // The British week starts on Monday, which sets the order of the chips. The stored numbers do
    // not shift with it: Sunday is 1 and Monday 2, so {2, 3} below means Monday and Tuesday.
    testing::Place britain{"UTC", "en_GB"};
    Node weekly = placed(NodeKind::weekly, 0, 0);
    weekly.values = {{"days", NodeValue::days({2, 3})}};
    open({weekly});
    Rendered chips = editor(weekly.id, "days");
    std::vector<std::string> order;
    for (const auto& chip : chips.findAll(byRole(Role::button))) order.push_back(*chip.help());
    EXPECT_EQ(order, (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                                               "Sunday"}));
    EXPECT_TRUE(chips.find(byLabel("Monday")).isSelected());
    chips.find(byLabel("Sunday")).tap();
    EXPECT_EQ(stored(weekly.id, "days"), NodeValue::days({1, 2, 3}));
    // A tap on a chosen day takes it out: {1, 2, 3} becomes {2, 3}, then {3}, then the empty set.
    // The chip is looked up anew for every tap because the tap before it changed the automation.
    for (const char* day : {"Sunday", "Monday", "Tuesday"}) chips.find(byLabel(day)).tap();
    EXPECT_EQ(stored(weekly.id, "days"), NodeValue::days({})) << "the set may become empty";
}

TEST_F(FieldEditors, TheTimePickerShowsAndWritesMinutesOfTheDay) {
    Node weekly = placed(NodeKind::weekly, 0, 0);
    // 1439 is 23 * 60 + 59, the last minute of a day. In the same way 07:30 below is stored as 7 *
    // 60 + 30 = 450.
    weekly.values = {{"at", NodeValue::number(1439)}};
    open({weekly});
    Rendered time = editor(weekly.id, "at");
    auto field = time.find(byKind(ui::NodeKind::textField));
    EXPECT_EQ(field.fieldText(), "23:59");
    field.setText("07:30");
    EXPECT_EQ(stored(weekly.id, "at"), NodeValue::number(450));
}

TEST_F(FieldEditors, AnAgentTheHostDoesNotListStaysChosenAsNotInstalled) {
    Node agent = placed(NodeKind::agent, 0, 0);
    agent.values = {{"agent", NodeValue::text("codex")}, {"model", NodeValue::text("opus")}};
    host->fakeSessions->agentList = {AgentInfo{"claude", "Claude Code"}};
    open({agent});
    Rendered menu = editor(agent.id, "agent");
    EXPECT_TRUE(menu.find(byText("codex")).exists()) << "the label shows the raw id";
    auto items = menu.findAll(byRole(Role::menuItem));
    // One item is the listed agent, the other is added for the stored id that the list lacks.
    // Without it the menu would have no checked item for the current choice.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.front().text(), "Claude Code");
    EXPECT_EQ(items.back().text(), "codex (not installed)");
    EXPECT_EQ(items.back().isChecked(), true);

    Rendered model = editor(agent.id, "model");
    EXPECT_TRUE(model.find(byText("Opus")).exists());
    model.find(byRole(Role::menuItem) && byLabel("Default")).tap();
    EXPECT_EQ(stored(agent.id, "model"), NodeValue::text("")) << "Default stores the empty text";

    // The test sets no permission itself, so this label has to come from a default.
    Rendered permission = editor(agent.id, "permission");
    EXPECT_TRUE(permission.find(byText("Full access")).exists());
}

TEST_F(FieldEditors, AuthShowsNoneAndStoresTheChosenTag) {
    Node feed = placed(NodeKind::feed, 0, 0);
    open({feed});
    Rendered auth = editor(feed.id, "auth");
    EXPECT_EQ(auth.find(byRole(Role::menuItem) && byLabel("None")).isChecked(), true);
    auth.find(byRole(Role::menuItem) && byLabel("Keychain item")).tap();
    // What is stored is the choice's tag, not the label "Keychain item" that was tapped.
    EXPECT_EQ(stored(feed.id, "auth"), NodeValue::text("keychain"));
}

TEST_F(FieldEditors, TheFolderFieldShowsHomeAsATildeAndStoresWhatWasTyped) {
    Node folder = placed(NodeKind::folder, 0, 0);
    // The scratch folder acts as the home folder here, so scratch/code is shown as ~/code.
    folder.values = {{"path", NodeValue::text((scratch.path() / "code").string())}};
    open({folder});
    Rendered field = editor(folder.id, "path");
    EXPECT_EQ(field.find(byKind(ui::NodeKind::textField)).fieldText(), "~/code");
    field.find(byKind(ui::NodeKind::textField)).setText("~/other");
    // The tilde is shortened for display but not expanded on writing: the typed text is stored
    // unchanged.
    EXPECT_EQ(stored(folder.id, "path"), NodeValue::text("~/other"));
}

TEST_F(FieldEditors, TypingIntoAStepThatIsGoneChangesNothing) {
    Node shell = placed(NodeKind::shell, 0, 0);
    open({shell});
    // Built directly and not through editor(), whose closure would draw an empty view once the
    // step is deleted. This one keeps pointing at the old step.
    const FieldEditor stale{graph, shell, *input(NodeKind::shell, "command")};
    graph->setSelection({shell.id});
    graph->deleteSelection();
    // Taken after the deletion, so the comparison below covers the late write alone.
    const Automation before = current();
    stale.text().set("rm -rf /");
    EXPECT_EQ(current(), before);
}

}  // namespace
}  // namespace vexo::clockwork
