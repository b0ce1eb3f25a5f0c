// The canvas headless: keys by key code, the wheel and the pinch about the pointer, the pointer and
// the size it records, the background's double click and the step library's placement, the rubber
// band with and without Shift, moving steps as one undo step, cards kept while what they show
// stays, and the Edit commands' validation.

#include "tests/GraphFixture.h"

#include "Graph/CanvasContent.h"
#include "Graph/CanvasView.h"

#include "Kit/AppearanceCenter.h"
#include "UI/Driver.h"
#include "UI/EditCommand.h"
#include "UI/Html.h"
#include "UI/UndoManager.h"

#include <gtest/gtest.h>

namespace vexo::clockwork {
namespace {

using testing::placed;

ui::KeyEvent canvasKey(std::uint16_t code, std::uint32_t flags = 0) {
    ui::KeyEvent event;
    event.keyCode = code;
    event.modifierFlags = flags;
    return event;
}

class CanvasTest : public testing::GraphFixture {
protected:
    // The graph's canvas in the fixture's window, 800 by 600.
    CanvasView& show(std::vector<Node> nodes = {}, std::vector<Edge> edges = {}) {
        open(std::move(nodes), std::move(edges));
        view = CanvasView::make(graph, Appearance::system());
        window->setContentView(view);
        view->setFrame({{0, 0}, {800, 600}});
        return *view;
    }
    ui::Rendered rendered() const { return ui::Rendered(view); }

    std::shared_ptr<CanvasView> view;
};

TEST_F(CanvasTest, OptionReturnOpensTheLibraryAtThePointerElseTheCentreAndEscapeClosesItThenTheSelection) {
    Node a = placed(NodeKind::shell, 100, 100);
    CanvasView& canvas = show({a});
    EXPECT_EQ(graph->viewport, (ui::Size{800, 600}));
    graph->setSelection({a.id});

    canvas.keyDown(canvasKey(ui::KeyCode::returnKey, ui::ModifierFlag::option));
    ASSERT_TRUE(graph->library());
    EXPECT_EQ(graph->library()->screen, (ui::Point{400, 300}));
    EXPECT_EQ(graph->library()->graph, (ui::Point{360, 270}));

    canvas.keyDown(canvasKey(ui::KeyCode::escape));
    EXPECT_FALSE(graph->library());
    EXPECT_EQ(graph->selection(), std::set<UUID>{a.id});
    canvas.keyDown(canvasKey(ui::KeyCode::escape));
    EXPECT_TRUE(graph->selection().empty());

    // Over the canvas the pointer decides; after it left, the centre again.
    canvas.mouseMoved({{140, 130}});
    EXPECT_EQ(graph->pointer, (ui::Point{100, 100}));
    canvas.keyDown(canvasKey(ui::KeyCode::returnKey, ui::ModifierFlag::option | ui::ModifierFlag::command));
    EXPECT_EQ(graph->library()->screen, (ui::Point{140, 130}));
    canvas.mouseExited({});
    EXPECT_FALSE(graph->pointer);
    canvas.keyDown(canvasKey(ui::KeyCode::returnKey, ui::ModifierFlag::option));
    EXPECT_EQ(graph->library()->screen, (ui::Point{400, 300}));
    // Plain Return is the content's.
    graph->setLibrary(std::nullopt);
    canvas.keyDown(canvasKey(ui::KeyCode::returnKey));
    EXPECT_FALSE(graph->library());
}

TEST_F(CanvasTest, DeleteAndForwardDeleteRemoveTheSelection) {
    Node a = placed(NodeKind::shell, 0, 0), b = placed(NodeKind::shell, 300, 0);
    CanvasView& canvas = show({a, b});
    graph->setSelection({a.id});
    canvas.keyDown(canvasKey(ui::KeyCode::deleteBackward, ui::ModifierFlag::command));
    graph->setSelection({b.id});
    canvas.keyDown(canvasKey(ui::KeyCode::deleteForward));
    EXPECT_TRUE(current().nodes.empty());
    EXPECT_EQ(history().undoActionName(), "Delete Step");
}

TEST_F(CanvasTest, TheWheelPansAndWithCommandZoomsAboutThePointerAsThePinchDoes) {
    CanvasView& canvas = show();
    struct Case {
        ui::ScrollWheelEvent event;
        ui::Size pan;
        double zoom;
    };
    const ui::EventModifiers command = ui::EventModifiers::command;
    const Case cases[] = {
        {{{0, 0}, 3, -2, false, {}}, {70, 10}, 1},           // a wheel: 10 points a line
        {{{0, 0}, 3, -2, true, {}}, {43, 28}, 1},            // a trackpad: a point a point
        {{{200, 100}, 0, 10, true, command}, {24, 23}, 1.1},  // about (200, 100): graph point (160, 70) stays
        {{{200, 100}, 0, 1, false, command}, {24, 23}, 1.1},
        {{{200, 100}, 0, -500, true, command}, {152, 79}, 0.3},  // a factor at or below zero stops at 0.3
    };
    for (const Case& c : cases) {
        graph->setViewportState({40, 30, 1});
        canvas.scrollWheel(c.event);
        EXPECT_NEAR(graph->pan().width, c.pan.width, 1e-9);
        EXPECT_NEAR(graph->pan().height, c.pan.height, 1e-9);
        EXPECT_NEAR(graph->zoom(), c.zoom, 1e-9);
    }
    graph->setViewportState({40, 30, 1});
    canvas.magnify({{200, 100}, 0.5});
    EXPECT_DOUBLE_EQ(graph->zoom(), 1.5);
    EXPECT_NEAR(graph->toScreen({160, 70}).x, 200, 1e-9);
    EXPECT_NEAR(graph->toScreen({160, 70}).y, 100, 1e-9);
}

TEST_F(CanvasTest, ADoubleClickOpensTheLibraryThereAndPickingAddsTheStepUnderIt) {
    show();
    EXPECT_TRUE(rendered().find(ui::byText("Double-click to add a step")).exists());
    ui::Node background = rendered().find(ui::byID("background"));
    ASSERT_TRUE(background.tap({700, 500}, 2));
    ASSERT_TRUE(graph->library());
    EXPECT_EQ(graph->library()->graph, (ui::Point{660, 470}));
    // Near the bottom right it hangs above the point, 8 points from the right edge.
    EXPECT_EQ(rendered().find(ui::byID("library")).offset(), (ui::Point{492, 160}));
    bool flipped = false;
    EXPECT_EQ(CanvasContent::libraryOrigin({2, 3}, {800, 600}, flipped), (ui::Point{8, 8}));
    EXPECT_FALSE(flipped);
    EXPECT_EQ(CanvasContent::libraryOrigin({2, 3}, {}, flipped), (ui::Point{2, 3}));

    rendered().find(ui::byText("Shell")).tap();
    ASSERT_EQ(current().nodes.size(), 1u);
    EXPECT_EQ(current().nodes[0].position(), (Node::Point{660, 470}));
    EXPECT_FALSE(graph->library());
    // A click on the background ends it all.
    graph->setLibrary(Graph::Placement{});
    rendered().find(ui::byID("background")).tap();
    EXPECT_TRUE(graph->selection().empty());
    EXPECT_FALSE(graph->library());
}

TEST_F(CanvasTest, TheRubberBandSelectsWhatItTouchesAndWithShiftAddsToTheSelection) {
    Node a = placed(NodeKind::shell, 0, 0), b = placed(NodeKind::shell, 400, 0), c = placed(NodeKind::shell, 0, 400);
    show({a, b, c});
    graph->setSelection({c.id});
    ui::Node background = rendered().find(ui::byID("background"));
    // From (30, 20) to (500, 60) in view points touches a and b; shrunk back it drops b.
    EXPECT_TRUE(background.drag({{30, 20}, {32, 20}, {500, 60}, {100, 60}}));
    EXPECT_FALSE(graph->marquee());
    EXPECT_EQ(graph->selection(), std::set<UUID>{a.id});
    EXPECT_TRUE(background.drag({{30, 20}, {500, 60}, {100, 60}}, ui::EventModifiers::shift));
    EXPECT_EQ(graph->selection(), (std::set<UUID>{a.id, b.id}));
    // Shorter than 3 points it is a click.
    EXPECT_FALSE(background.drag({{30, 20}, {31, 21}}));
}

TEST_F(CanvasTest, MovingStepsMovesTheSelectionByTheDragOverTheZoomAsOneUndoStep) {
    Node a = placed(NodeKind::shell, 10, 10), b = placed(NodeKind::shell, 400, 10), c = placed(NodeKind::shell, 10, 400);
    show({a, b, c});
    graph->setZoom(0.5);
    CanvasContent content{graph, Appearance::system()};
    ui::DragGesture gesture = content.move(a);
    gesture.onChanged({{100, 100}, {105, 103}, {5, 3}});
    gesture.onChanged({{100, 100}, {110, 100}, {10, 0}});
    EXPECT_EQ(current().node(a.id)->position(), (Node::Point{30, 10}));
    EXPECT_EQ(graph->selection(), std::set<UUID>{a.id});  // an unselected step is selected alone
    gesture.onEnded({{100, 100}, {110, 100}, {10, 0}});
    EXPECT_EQ(history().undoActionName(), "Move Step");

    graph->setSelection({a.id, b.id, c.id});
    gesture = content.move(b);
    gesture.onChanged({{0, 0}, {-3, 5}, {-3, 5}});
    gesture.onEnded({{0, 0}, {-3, 5}, {-3, 5}});
    EXPECT_EQ(current().node(a.id)->position(), (Node::Point{24, 20}));
    EXPECT_EQ(current().node(c.id)->position(), (Node::Point{4, 410}));
    EXPECT_EQ(history().undoActionName(), "Move Steps");
    history().undo();
    EXPECT_EQ(current().node(b.id)->position(), (Node::Point{400, 10}));
    EXPECT_EQ(current().node(a.id)->position(), (Node::Point{30, 10}));
}

// Cards are kept while what they show stays: a card whose step is unchanged still follows the
// names of the steps wired into it, new wires and the selection.
TEST_F(CanvasTest, CardsFollowTheirWiresAndSelectionWhileOthersAreKept) {
    Node trigger = placed(NodeKind::manual, 0, 0, "Morning");
    Node shell = placed(NodeKind::shell, 300, 0);
    Node other = placed(NodeKind::shell, 600, 0);
    show({trigger, shell, other}, {{{trigger.id, "fire"}, {shell.id, "start"}}});
    ui::Rendered tree = rendered();
    auto row = [&tree](const Node& step, std::string_view port) {
        return tree.find(ui::byID(step.id.toString())).find(ui::byID(std::string(port)));
    };
    ASSERT_EQ(row(shell, "in.start").text(), "Start from Morning");
    const ui::Element* kept = &row(other, "in.start").element();

    graph->change("Rename Step", std::nullopt, [&](Automation& automation) { automation.node(trigger.id)->title = "Evening"; });
    EXPECT_EQ(row(shell, "in.start").text(), "Start from Evening");
    EXPECT_EQ(&row(other, "in.start").element(), kept) << "a card that shows the same is not built again";

    graph->connect({shell.id, "done"}, {other.id, "start"});
    EXPECT_EQ(row(other, "in.start").text(), "Start from Shell");
    auto drawn = [&tree](const Node& step) {
        return ui::htmlElement(tree.find(ui::byID(step.id.toString())).element(), ui::ColorTraits{}, {});
    };
    const std::string unselected = drawn(other);
    graph->setSelection({other.id});
    EXPECT_NE(drawn(other), unselected) << "the selected card's border";
}

TEST_F(CanvasTest, EditCommandsFollowTheSelectionAndThePasteboard) {
    Node a = placed(NodeKind::shell, 0, 0);
    CanvasView& canvas = show({a});
    window->makeFirstResponder(&canvas);
    EXPECT_FALSE(window->validateEditCommand(ui::EditCommand::copy));
    EXPECT_FALSE(window->validateEditCommand(ui::EditCommand::paste));
    EXPECT_TRUE(window->performEditCommand(ui::EditCommand::selectAll));
    EXPECT_EQ(graph->selection(), std::set<UUID>{a.id});
    EXPECT_TRUE(window->performEditCommand(ui::EditCommand::cut));
    EXPECT_TRUE(current().nodes.empty());
    EXPECT_FALSE(window->validateEditCommand(ui::EditCommand::selectAll));
    EXPECT_TRUE(window->performEditCommand(ui::EditCommand::paste));
    EXPECT_EQ(current().nodes.size(), 1u);
    EXPECT_TRUE(window->performEditCommand(ui::EditCommand::undo));
    EXPECT_TRUE(current().nodes.empty());
}

}  // namespace
}  // namespace vexo::clockwork
