// The graph editor's state on the store: pan and zoom with their limits and the `moved` report,
// where new steps go, card rows and heights, port points and the ports a dragged wire finds,
// wiring, deleting, the focused step and scrolling a card into view.

#include "tests/GraphFixture.h"

#include <cmath>

namespace vexo::clockwork {
namespace {

using testing::placed;

// Checks the graph's state and geometry against worked numbers, then the edits that rest on them.
// Tests open a graph with steps at known positions, call it directly and read back the pan, zoom,
// points, selection or stored automation. Two coordinate systems meet here: view points, which the
// pan and viewport use, and graph points, in which steps and ports are placed. Edits end up in the
// store and in the undo history, while a single selected step is also recorded as the store's
// focus.
class GraphState : public testing::GraphFixture {};

// The ASSERT leaves this helper before a missing point is dereferenced, but the calling test goes
// on. The double comparison allows for tiny rounding differences.
void expectPoint(std::optional<ui::Point> point, double x, double y) {
    ASSERT_TRUE(point);
    EXPECT_DOUBLE_EQ(point->x, x);
    EXPECT_DOUBLE_EQ(point->y, y);
}

TEST_F(GraphState, StartsAtItsOffsetKeepsTheZoomWithinLimitsAndReportsEveryMove) {
    Graph& g = open();
    EXPECT_EQ(g.pan(), (ui::Size{40, 30}));
    EXPECT_EQ(g.zoom(), 1);
    int moves = 0;
    g.moved = [&] { ++moves; };

    // The zoom is held between 0.3 and 2: 5 becomes 2 and 0.1 becomes 0.3, while the pan is taken
    // as given.
    g.setViewportState({10, 20, 5});
    EXPECT_EQ(g.viewportState(), (Graph::Viewport{10, 20, 2}));
    g.setViewportState({10, 20, 0.1});
    EXPECT_EQ(g.zoom(), 0.3);
    // Setting the whole viewport counts as two moves, so two calls make 4. The single pan and zoom
    // calls below add one each.
    EXPECT_EQ(moves, 4);
    g.setPan(g.pan());
    g.setZoom(g.zoom());
    EXPECT_EQ(moves, 6) << "equal values are reported too";

    EXPECT_EQ(Graph::Viewport::read(Graph::Viewport{1, 2.5, 0.5}.json()), (Graph::Viewport{1, 2.5, 0.5}));
    // A viewport without its zoom is refused as a whole; no default is filled in.
    EXPECT_FALSE(Graph::Viewport::read(base::Json::object({{"x", 1}, {"y", 2}})));
}

TEST_F(GraphState, ZoomingAboutAPointKeepsTheGraphPointUnderIt) {
    Graph& g = open();
    const ui::Point q{300, 200};
    // At zoom 1 with the starting pan of 40, 30 this is the graph point 260, 170. Both zoom calls
    // overshoot the limits, so the pan has to follow the zoom actually reached; with the requested
    // one the point would slip away from q.
    const ui::Point under = g.toGraph(q);
    g.zoom(10, q);
    EXPECT_EQ(g.zoom(), 2);
    expectPoint(g.toScreen(under), q.x, q.y);
    g.zoom(-3, q);
    EXPECT_EQ(g.zoom(), 0.3);
    expectPoint(g.toScreen(under), q.x, q.y);
}

TEST_F(GraphState, NewStepsGoBesideTheRightmostCardLevelWithTheHighest) {
    Graph& g = open();
    expectPoint(g.opening(), 40, 50);

    Automation automation = g.automation();
    automation.nodes = {placed(NodeKind::notify, 100, 200), placed(NodeKind::shell, 400, 150)};
    store->update(automation);
    // The rightmost card starts at 400 and is 248 wide; a gap of 48 gives 696. The y is the
    // smaller of 200 and 150.
    expectPoint(g.opening(), 696, 150);
}

TEST_F(GraphState, AddingRoundsThePointSelectsTheStepAndFocusesIt) {
    Graph& g = open();
    g.add(NodeKind::shell, {10.4, 20.5});
    const Automation after = current();
    ASSERT_EQ(after.nodes.size(), 1u);
    const Node& added = after.nodes[0];
    // Rounded to whole points: 10.4 goes down to 10 and 20.5 up to 21.
    EXPECT_EQ(added.position(), (Node::Point{10, 21}));
    EXPECT_EQ(g.selection(), std::set<UUID>{added.id});
    EXPECT_EQ(store->focus().peek().at(automationID), added.id);
    EXPECT_EQ(history().undoActionName(), "Add Shell");

    g.add(NodeKind::notify, {-0.5, 0});
    EXPECT_EQ(current().nodes[1].position(), (Node::Point{-1, 0})) << "halves round away from zero";
}

TEST_F(GraphState, CardsStackTheirRowsAndGrowWithThem) {
    EXPECT_EQ(Graph::height(std::span<const Graph::Row>{}), 34);
    // Rows start at y 32 and are normally 26 high, so two of them end at 84, and 6 below makes 90.
    EXPECT_EQ(Graph::height(NodeKind::folder), 90);
    EXPECT_EQ(Graph::height(NodeKind::text), 114);
    EXPECT_EQ(Graph::height(NodeKind::agent), 400);

    std::vector<Graph::Row> folder = Graph::rows(NodeKind::folder);
    ASSERT_EQ(folder.size(), 2u);
    EXPECT_EQ(folder[0].y, 32);
    EXPECT_EQ(folder[1].y, 58);
    EXPECT_EQ(folder[0].id(), "in.path");
    EXPECT_EQ(folder[1].id(), "out.place");

    std::vector<Graph::Row> agent = Graph::rows(NodeKind::agent);
    ASSERT_EQ(agent.size(), 12u);
    EXPECT_EQ(agent[3].port.id, "prompt");
    EXPECT_EQ(agent[3].height, 76);
    EXPECT_EQ(agent.back().id(), "out.reply");
    // Eleven rows come before this one, ten of 26 and the prompt of 76: 32 + 260 + 76 = 368.
    // Adding its own 26 and the 6 below gives the height of 400 checked above.
    EXPECT_EQ(agent.back().y, 368);
}

TEST_F(GraphState, PortsSitOnTheCardsEdgesHalfWayDownTheirRow) {
    Node trigger = placed(NodeKind::manual, 100, 50);
    Node folder = placed(NodeKind::folder, 100, 50);
    Graph& g = open({trigger, folder});
    const Automation automation = g.automation();
    // An output sits on the right edge, 100 + 248 = 348, and an input on the left edge at 100. The
    // first row's middle is 32 + 13 = 45 below the card's top, hence 95.
    expectPoint(Graph::point({trigger.id, "fire"}, true, automation), 348, 95);
    expectPoint(Graph::point({folder.id, "path"}, false, automation), 100, 95);
    EXPECT_FALSE(Graph::point({folder.id, "path"}, true, automation)) << "no output of that id";
    EXPECT_FALSE(Graph::point({trigger.id, "nothing"}, true, automation));
    EXPECT_FALSE(Graph::point({UUID::random(), "fire"}, true, automation));
}

TEST_F(GraphState, ADraggedWireFindsOnlyAFittingPortWithin24ViewPoints) {
    Node trigger = placed(NodeKind::manual, 0, 0);   // "fire" at (248, 45)
    Node shell = placed(NodeKind::shell, 400, 100);  // "start" at (400, 145), "place" (400, 171), "command" (400, 197)
    Node other = placed(NodeKind::manual, 400, 300);  // "fire" at (648, 345)
    Graph& g = open({trigger, shell, other});
    const Graph::WireDrag pulse{{trigger.id, "fire"}, true, Node::Flow::pulse, {}};
    // Starts at the same port as the pulse drag but claims to carry text, so the two differ in
    // flow alone.
    const Graph::WireDrag text{{trigger.id, "fire"}, true, Node::Flow::text, {}};
    const Graph::WireDrag ownInput{{shell.id, "done"}, true, Node::Flow::pulse, {}};
    const Graph::WireDrag fromInput{{shell.id, "start"}, false, Node::Flow::pulse, {}};

    struct Case {
        const char* what;
        ui::Point at;
        Graph::WireDrag drag;
        std::optional<Edge::End> found;
    };
    // Positions are in graph points. For example 410, 150 is about 11 from "start" and is caught,
    // while 370, 145 is 30 away and outside the limit of 24.
    const Case cases[] = {
        {"an input of the same flow nearby", {410, 150}, pulse, Edge::End{shell.id, "start"}},
        {"another flow", {400, 197}, pulse, std::nullopt},
        {"a text port for a text wire", {400, 197}, text, Edge::End{shell.id, "command"}},
        {"too far", {370, 145}, pulse, std::nullopt},
        {"its own step", {400, 145}, ownInput, std::nullopt},
        {"an output for a wire from an input", {640, 345}, fromInput, Edge::End{other.id, "fire"}},
        {"an output for a wire from an output", {640, 345}, pulse, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(g.target(c.at, c.drag), c.found);
    }

    // The reach is measured on screen, so at zoom 2 it shrinks to 24 / 2 = 12 graph points: 13
    // misses and 11 hits.
    g.setZoom(2);
    EXPECT_FALSE(g.target({400, 145 + 13}, pulse)) << "12 graph points at zoom 2";
    EXPECT_EQ(g.target({400, 145 + 11}, pulse), (Edge::End{shell.id, "start"}));
}

TEST_F(GraphState, ConnectingReplacesTheWireIntoAnInputAndLetsAnOutputFeedMany) {
    Node a = placed(NodeKind::manual, 0, 0);
    Node b = placed(NodeKind::manual, 0, 100);
    Node first = placed(NodeKind::notify, 400, 0);
    Node second = placed(NodeKind::notify, 400, 200);
    Graph& g = open({a, b, first, second});
    g.connect({a.id, "fire"}, {first.id, "start"});
    g.connect({a.id, "fire"}, {second.id, "start"});
    g.connect({b.id, "fire"}, {first.id, "start"});
    // The third connect removes the first wire and appends its own at the end, which is why the
    // wire to the second step now leads the list.
    EXPECT_EQ(current().edges, (std::vector<Edge>{{{a.id, "fire"}, {second.id, "start"}},
                                                  {{b.id, "fire"}, {first.id, "start"}}}));
    EXPECT_EQ(history().undoActionName(), "Connect");

    g.connect({a.id, "fire"}, {a.id, "fire"});
    EXPECT_EQ(current().edges.size(), 2u) << "a step is never wired to itself";
}

TEST_F(GraphState, DeletingTheSelectionTakesItsWiresAndNamesTheAction) {
    Node a = placed(NodeKind::manual, 0, 0);
    Node b = placed(NodeKind::shell, 300, 0);
    Node c = placed(NodeKind::notify, 600, 0);
    Graph& g = open({a, b, c}, {{{a.id, "fire"}, {b.id, "start"}}, {{b.id, "done"}, {c.id, "start"}}});
    g.deleteSelection();
    EXPECT_FALSE(history().canUndo()) << "nothing selected, nothing done";

    g.setSelection({b.id});
    EXPECT_EQ(store->focus().peek().at(automationID), b.id);
    g.deleteSelection();
    // Both wires touch the middle step, so both go with it, while the outer steps keep their
    // order.
    EXPECT_EQ(stepIDs(), (std::vector<UUID>{a.id, c.id}));
    EXPECT_TRUE(current().edges.empty());
    EXPECT_TRUE(g.selection().empty());
    EXPECT_FALSE(store->focus().peek().contains(automationID));
    EXPECT_EQ(history().undoActionName(), "Delete Step");

    g.setSelection({a.id, c.id});
    EXPECT_FALSE(store->focus().peek().contains(automationID)) << "two selected: none focused";
    g.deleteSelection();
    EXPECT_TRUE(current().nodes.empty());
    EXPECT_EQ(history().undoActionName(), "Delete Steps");
}

TEST_F(GraphState, RevealingScrollsACardInsideTheEdges) {
    Node wide = placed(NodeKind::shell, 700, 10);
    Graph& g = open({wide});
    g.reveal(wide);
    EXPECT_EQ(g.pan(), (ui::Size{40, 30})) << "nothing before the first layout";

    // The card must end 24 before the right edge, at 776. It ends at 988, so the pan moves left by
    // 212 to -172; vertically it already fits and stays.
    g.viewport = {800, 600};
    g.reveal(wide);  // right edge at 40 + 948 = 988
    EXPECT_EQ(g.pan(), (ui::Size{40 - (988 - 776), 30}));

    // A card of 248 cannot fit in 200, so the two edges compete and the left one wins, at the
    // margin of 24.
    g.viewport = {200, 600};
    g.reveal(wide);
    EXPECT_EQ(g.toScreen({700, 10}).x, 24) << "a card wider than the view shows its left edge";
}

}  // namespace
}  // namespace vexo::clockwork
