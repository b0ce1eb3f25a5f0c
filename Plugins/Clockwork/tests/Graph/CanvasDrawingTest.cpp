// The canvas's dot grid and wires as display lists: dots every 24 graph points and 2 points across
// at every zoom, none when too dense; a wire's curve and its controls, dashes by flow, the
// highlight of a selected step's wires, the dragged wire, and wires of steps far from the origin.

#include "tests/GraphFixture.h"

#include "Graph/CanvasDrawing.h"

#include "Kit/AppearanceCenter.h"
#include "UI/Driver.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo::clockwork {
namespace {

using testing::placed;

ui::Point dotCentre(const ui::DrawCommand& command) {
    const ui::Rect box = command.path.bounds();
    return {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
}

// The wires' commands in graph points: the surface's own points moved by where it lies.
std::vector<ui::DrawCommand> drawnWires(const Graph& graph) {
    auto tree = ui::render(ui::ZStack({Wires(graph, Appearance::system()).id("wires")}), {}, {800, 600});
    ui::Node surface = tree.find(ui::byKind(ui::NodeKind::drawing));
    if (!surface.exists()) return {};
    const ui::Point at = tree.find(ui::byID("wires")).offset();
    std::vector<ui::DrawCommand> commands = surface.drawing();
    for (ui::DrawCommand& command : commands) {
        ui::Path moved;
        for (const auto& element : command.path.elements()) {
            auto shift = [&at](ui::Point p) { return ui::Point{p.x + at.x, p.y + at.y}; };
            if (element.kind == ui::Path::Element::Kind::move) moved.move(shift(element.point));
            else moved.addCurve(shift(element.point), shift(element.control1), shift(element.control2));
        }
        command.path = moved;
    }
    return commands;
}

class CanvasDrawingTest : public testing::GraphFixture {};

TEST(CanvasDots, MarkEveryTwentyFourGraphPointsTwoPointsAcross) {
    auto tree = ui::render(Dots({40, 30}, 1, ui::Color::rgb(0, 0, 0)), {}, {100, 80});
    std::vector<ui::DrawCommand> dots = tree.find(ui::byKind(ui::NodeKind::drawing)).drawing();
    ASSERT_EQ(dots.size(), 16u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(dotCentre(dots[i]).x, 16 + 24.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(dotCentre(dots[i * 4]).y, 6 + 24.0 * static_cast<double>(i));
    }
    // Zoomed out the dots stay 2 points across; 6 points apart or less, none are drawn.
    auto half = ui::render(Dots({40, 30}, 0.5, ui::Color::rgb(0, 0, 0)), {}, {100, 80});
    std::vector<ui::DrawCommand> sparse = half.find(ui::byKind(ui::NodeKind::drawing)).drawing();
    ASSERT_FALSE(sparse.empty());
    EXPECT_DOUBLE_EQ(sparse[1].path.bounds().size.width, 2);
    EXPECT_DOUBLE_EQ(dotCentre(sparse[1]).x - dotCentre(sparse[0]).x, 12);
    auto dense = ui::render(Dots({40, 30}, 0.25, ui::Color::rgb(0, 0, 0)), {}, {100, 80});
    EXPECT_TRUE(dense.find(ui::byKind(ui::NodeKind::drawing)).drawing().empty());
}

TEST_F(CanvasDrawingTest, AWireRunsBetweenSocketsWithControlsHalfItsWidthOut) {
    Node button = placed(NodeKind::manual, 0, 0, "Go");
    Node shell = placed(NodeKind::shell, 400, 100);
    Node text = placed(NodeKind::text, 0, 300);
    Graph& editor = open({button, shell, text}, {Edge{{button.id, "fire"}, {shell.id, "start"}},
                                                 Edge{{text.id, "text"}, {shell.id, "command"}},
                                                 Edge{{button.id, "nowhere"}, {shell.id, "start"}}});
    std::vector<ui::DrawCommand> wires = drawnWires(editor);
    ASSERT_EQ(wires.size(), 2u);  // the wire from a port the kind lacks is not drawn
    EXPECT_EQ(wires[0].path.svgData(), "M248 45 C324 45 324 145 400 145");
    ASSERT_TRUE(wires[0].stroke);
    EXPECT_TRUE(wires[0].stroke->dash.empty());
    EXPECT_EQ(wires[0].stroke->lineWidth, 2);
    EXPECT_EQ(wires[0].stroke->lineCap, ui::LineCap::round);
    // A text wire is dashed 6 on 4 off; sockets less than 80 apart keep their controls 40 out.
    EXPECT_EQ(wires[1].stroke->dash, (std::vector<double>{6, 4}));
    EXPECT_EQ(wireCurve({0, 0}, {30, 10}).svgData(), "M0 0 C40 0 -10 10 30 10");

    // A selected step's wires are thicker and opaque.
    editor.setSelection({shell.id});
    wires = drawnWires(editor);
    EXPECT_EQ(wires[0].stroke->lineWidth, 2.5);

    // The wire being dragged is solid whatever it carries, from its port to the loose end.
    editor.setSelection({});
    editor.setWire(Graph::WireDrag{{text.id, "text"}, true, NodeFlow::text, {600, 400}});
    wires = drawnWires(editor);
    ASSERT_EQ(wires.size(), 3u);
    EXPECT_EQ(wires[2].path.svgData(), "M248 345 C424 345 424 400 600 400");
    EXPECT_TRUE(wires[2].stroke->dash.empty());
}

TEST_F(CanvasDrawingTest, WiresOfStepsFarFromTheOriginAreDrawn) {
    Node button = placed(NodeKind::manual, 9000, -7000);
    Node shell = placed(NodeKind::shell, 9400, -6900);
    Graph& editor = open({button, shell}, {Edge{{button.id, "fire"}, {shell.id, "start"}}});
    std::vector<ui::DrawCommand> wires = drawnWires(editor);
    ASSERT_EQ(wires.size(), 1u);
    EXPECT_EQ(wires[0].path.svgData(), "M9248 -6955 C9324 -6955 9324 -6855 9400 -6855");
}

}  // namespace
}  // namespace vexo::clockwork
