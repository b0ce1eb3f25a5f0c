// The step card headless: what its port rows show, renaming, selecting by the header, and wires
// pulled from sockets and dropped.

#include "tests/GraphFixture.h"

#include "Graph/NodeView.h"
#include "Runner/RunEngine.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"
#include "UI/ModifierKeys.h"

namespace vexo::clockwork {
namespace {

using namespace ui;
using testing::placed;

// Renders single step cards and drives them with taps, typed text and pulled wires. Results are
// read from three places: the rendered tree, the stored automation and the window's undo history.
// A test must have set up its graph before it asks for a card, because the card keeps the graph
// pointer it was given. Trees are often rendered before an edit or a run and read after it, so
// those checks also depend on the card following the store.
class StepCardTest : public testing::GraphFixture {
protected:
    // The card of the step as the canvas builds it, again whenever the automation changes.
    Rendered card(const UUID& step) {
        // The closure holds its own copy of the graph pointer and looks the automation up on each
        // evaluation, so an earlier rendered tree can show a later edit. `shown` points into the
        // local `automation` and is valid only during this call; a missing automation or step
        // gives an empty view instead of a null dereference.
        return render([graph = graph, step] {
            std::optional<Automation> automation = graph->store().automation(graph->id());
            const Node* shown = automation ? automation->node(step) : nullptr;
            if (!shown) return View();
            return View(NodeView::of(graph, *automation, *shown, {}));
        });
    }
    // The texts of the row of the port, by the row's id.
    std::string rowText(const Rendered& tree, std::string_view row) {
        // The texts of a row come joined by single spaces, as in "Start from Morning". An empty
        // text still gets its space, which is why a row can read "Start " with nothing after it.
        return tree.find(byID(std::string(row))).text();
    }
};

TEST_F(StepCardTest, InputRowsNameTheirSourceOrShowNoneOrTheirEditor) {
    Node trigger = placed(NodeKind::manual, 0, 0, "Morning");
    Node shell = placed(NodeKind::shell, 300, 0);
    Node agent = placed(NodeKind::agent, 600, 0);
    // Only the shell's start is wired, so one card shows three forms of row: a source for start,
    // "None" for place and an editor for command.
    Graph& g = open({trigger, shell, agent}, {{{trigger.id, "fire"}, {shell.id, "start"}}});
    static_cast<void>(g);

    Rendered tree = card(shell.id);
    EXPECT_EQ(rowText(tree, "in.start"), "Start from Morning");
    EXPECT_EQ(tree.find(byText("from Morning")).color(), tree.find(byText("None")).color()) << "both quiet";
    EXPECT_EQ(rowText(tree, "in.place"), "Folder None");
    // In this namespace plain `NodeKind` is the kind of step, so the kind of view needs its `ui::`
    // prefix.
    EXPECT_TRUE(tree.find(byID("in.command")).find(byKind(ui::NodeKind::textField)).exists());

    Rendered agentCard = card(agent.id);
    EXPECT_EQ(rowText(agentCard, "in.start"), "Start ") << "an unwired pulse input shows an empty text";
    EXPECT_EQ(agentCard.find(byID("socket.in.prompt")).help(), "Prompt \u00b7 text");
    EXPECT_FALSE(agentCard.find(byID("socket.in.agent")).exists()) << "a setting has no socket";
}

TEST_F(StepCardTest, AShellCommandKeepsItsFieldBesideWiredInput) {
    Node feed = placed(NodeKind::feed, 0, 0);
    Node text = placed(NodeKind::text, 0, 200, "Script");
    Node shell = placed(NodeKind::shell, 300, 0);
    // Items from a feed are wired to the command here, and the text field must stay. The later
    // wire from a Text step takes the field's place, so the row depends on the kind of source and
    // not just on being wired.
    open({feed, text, shell}, {{{feed.id, "payload"}, {shell.id, "command"}}});
    Rendered tree = card(shell.id);
    EXPECT_TRUE(tree.find(byID("in.command")).find(byKind(ui::NodeKind::textField)).exists());

    // The tree from before the connection is read again without a new render call, so the row must
    // change through the store's update alone.
    graph->connect({text.id, "text"}, {shell.id, "command"});
    EXPECT_EQ(rowText(tree, "in.command"), "Command from Script") << "a Text step makes the command line";
}

TEST_F(StepCardTest, RenamingStoresTheTrimmedTitleOnceAndClearsOnTheKindsName) {
    Node notify = placed(NodeKind::notify, 0, 0, "Ping");
    open({notify});
    Rendered tree = card(notify.id);
    // Two taps on the title open the field, filled with the present title and already focused, so
    // typing can begin without another click.
    ASSERT_TRUE(tree.find(byText("Ping")).tap(2));
    auto field = tree.find(byKind(ui::NodeKind::textField) && byID("title-field"));
    ASSERT_TRUE(field.exists());
    EXPECT_EQ(field.fieldText(), "Ping");
    EXPECT_TRUE(field.isFocused());

    struct Case {
        std::string typed;
        std::optional<std::string> title;
    };
    // Titles are trimmed before they are compared: " Notify " becomes "Notify", the kind's own
    // name, and is stored as no title. "Notify me" only begins with that name and is kept.
    const Case cases[] = {{"  Tell me \t", "Tell me"}, {" Notify ", std::nullopt}, {"", std::nullopt}, {"Notify me", "Notify me"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The previous round ended the renaming, so the field has to be opened again before it can
        // be looked up.
        graph->setRenaming(notify.id);
        auto editing = tree.find(byID("title-field"));
        editing.setText(c.typed);
        editing.submit();
        // Submitting has already stored the title. Losing the focus afterwards is a second
        // occasion to store it, and must not record another undo step.
        tree.host().focus(std::nullopt);
        EXPECT_EQ(current().node(notify.id)->title, c.title);
        EXPECT_FALSE(graph->renaming());
    }
    int renames = 0;
    // Undoing until nothing is left counts the recorded steps: one for each of the four cases,
    // including the empty text typed when the title was already cleared. The title then has to be
    // the "Ping" from before the first case.
    while (history().canUndo()) {
        EXPECT_EQ(history().undoActionName(), "Rename Step");
        history().undo();
        ++renames;
    }
    EXPECT_EQ(renames, 4) << "Return and the focus leaving record one step";
    EXPECT_EQ(current().node(notify.id)->title, "Ping");
}

TEST_F(StepCardTest, TheHeaderSelectsAndShiftTogglesTheStep) {
    Node a = placed(NodeKind::shell, 0, 0);
    Node b = placed(NodeKind::notify, 300, 0);
    open({a, b});
    Rendered tree = card(a.id);
    // The header is reached through the shell kind's symbol, so tapping it exercises the header
    // and not a port row.
    auto header = tree.find(bySymbol("terminal"));
    header.tap();
    EXPECT_EQ(graph->selection(), std::set<UUID>{a.id});
    graph->setSelection({a.id, b.id});
    header.tap();
    EXPECT_EQ(graph->selection().size(), 2u) << "a click on a selected step keeps the selection";
    {
        // Shift is held only within this block. With both steps selected, the tap takes `a` out
        // and leaves `b`.
        HeldModifierKeys shift(EventModifiers::shift);
        header.tap();
    }
    EXPECT_EQ(graph->selection(), std::set<UUID>{b.id});
}

TEST_F(StepCardTest, AWirePulledOffAnInputAndDroppedOnTheCanvasIsGoneUntilUndone) {
    Node trigger = placed(NodeKind::manual, 0, 0);
    Node other = placed(NodeKind::manual, 0, 200);
    Node shell = placed(NodeKind::shell, 400, 100);
    const Edge wire{{trigger.id, "fire"}, {shell.id, "start"}};
    open({trigger, other, shell}, {wire});
    // The view is built directly and not rendered, so that pull() and drop() can be called with
    // exact canvas points.
    const NodeView view{graph, *current().node(shell.id), {}};
    const Graph::Row start = Graph::rows(NodeKind::shell)[0];

    // The first pull on a wired input detaches the wire at once: the stored edges are already
    // empty while the wire is carried, and its anchor is the trigger's output and not the input
    // that was grabbed.
    view.pull({shell.id, "start"}, start, Node::Flow::pulse, {390, 150});
    ASSERT_TRUE(graph->wire());
    EXPECT_EQ(graph->wire()->anchor, wire.from) << "the wire is carried from its start";
    EXPECT_TRUE(current().edges.empty());
    // A further pull only moves the carried wire. The point (100, 400) is away from the sockets,
    // so the drop connects nothing and the whole gesture is undone as one "Disconnect".
    view.pull({shell.id, "start"}, start, Node::Flow::pulse, {100, 400});
    view.drop();
    EXPECT_FALSE(graph->wire());
    EXPECT_TRUE(current().edges.empty());
    EXPECT_EQ(history().undoActionName(), "Disconnect");
    history().undo();
    EXPECT_EQ(current().edges, std::vector<Edge>{wire});

    const NodeView from{graph, *current().node(other.id), {}};
    const Graph::Row fire = Graph::rows(NodeKind::manual)[0];
    from.pull({other.id, "fire"}, fire, Node::Flow::pulse, {300, 200});
    // The shell card lies at (400, 100), so this point is 5 to the right of its corner and 48
    // below, close enough to the start socket for the drop to connect. The trigger's wire,
    // restored by the undo, has to give way to the new one.
    from.pull({other.id, "fire"}, fire, Node::Flow::pulse, {405, 148});
    from.drop();
    EXPECT_EQ(current().edges, (std::vector<Edge>{{{other.id, "fire"}, {shell.id, "start"}}})) << "replaces the wire";
    EXPECT_EQ(history().undoActionName(), "Connect");
}

TEST_F(StepCardTest, TheLastRunsMarksAndNotesStayOnTheCards) {
    Node trigger = placed(NodeKind::manual, 0, 0);
    Node shell = placed(NodeKind::shell, 300, 0);
    Node check = placed(NodeKind::check, 300, 300);
    Automation automation = Automation::make("Marks", {trigger, shell, check},
                                             {{{trigger.id, "fire"}, {shell.id, "start"}},
                                              {{trigger.id, "fire"}, {check.id, "start"}}},
                                             now());
    // The graph is set up by hand instead of through open(), because tapping play must really run
    // the steps and the store therefore needs the run engine's maker. The automation has to be
    // written before the store is made, and the graph comes last since it is built on that store.
    automationID = automation.id;
    writeAutomations({automation});
    store = AutomationStore::make(scope, {RunEngine::maker(), {}});
    settle();
    graph = Graph::make(automationID, store);

    // All three cards are rendered before the run and read again after it, so the marks must reach
    // cards that are already showing.
    Rendered shellCard = card(shell.id);
    Rendered checkCard = card(check.id);
    Rendered buttonCard = card(trigger.id);
    EXPECT_FALSE(shellCard.find(bySymbol("exclamationmark.triangle.fill")).exists()) << "no run yet";
    EXPECT_FALSE(shellCard.find(bySymbol("play.fill")).exists()) << "only a Run Button runs from here";
    auto play = buttonCard.find(bySymbol("play.fill"));
    EXPECT_EQ(play.help(), "Run from here");
    ASSERT_TRUE(play.tap());
    settle();

    auto warning = shellCard.find(bySymbol("exclamationmark.triangle.fill"));
    ASSERT_TRUE(warning.exists());
    // The shell step was placed without a command, so its part of the run fails with this reason,
    // shown both as the symbol's help and as red text.
    EXPECT_EQ(warning.help(), "No command");
    const Appearance appearance = Appearance::system();
    EXPECT_EQ(shellCard.find(byText("No command")).color(), appearance.palette.red.resolve({false, false}));
    EXPECT_TRUE(checkCard.find(bySymbol("checkmark")).exists());
    // The check step has no value to test, so its answer is No, and it still carries a checkmark:
    // a No is a result and not a failure. The note is accepted with either form of apostrophe.
    EXPECT_EQ(checkCard.find(byText("No: empty isn\u2019t empty")).exists() ||
                  checkCard.find(byText("No: empty isn't empty")).exists(),
              true);
    EXPECT_TRUE(buttonCard.find(bySymbol("play.fill")).isEnabled()) << "the run has ended";
}

}  // namespace
}  // namespace vexo::clockwork
