// The canvas's dot grid and its wires.

#include "Graph/CanvasDrawing.h"

#include "Graph/FlowColor.h"

#include "UI/Views.h"

#include <algorithm>
#include <cmath>

namespace vexo::clockwork {

namespace {

// Draws the dot grid as one repeated tile and the wires as stroked curves. Wires works in two
// passes: it first collects each drawable edge, and the wire being dragged, as a path with its
// colour and style, then measures their joint extent and strokes them on a surface of just that
// size. The paths are shifted to the surface's origin and the surface is offset back by the same
// amount, so the wires end up at their graph points.
constexpr double gridStep = 24;
constexpr double dotDiameter = 2;
// Room around the wires' extent for their strokes and round caps.
constexpr double strokeMargin = 4;

// A wire ready to stroke, held until the extent of all wires is known.
struct WireLine {
    ui::Path path;
    ui::Color color;
    ui::StrokeStyle style;
};

}  // namespace

ui::Path wireCurve(ui::Point a, ui::Point b) {
    // From (0, 0) to (200, 50) this gives 100, so the control points are (100, 0) and (100, 50).
    // The absolute value keeps them pointing outwards when the input lies left of the output, and
    // the minimum of 40 keeps a bend in short wires.
    const double d = std::max(std::abs(b.x - a.x) * 0.5, 40.0);
    ui::Path path;
    path.move(a);
    path.addCurve(b, {a.x + d, a.y}, {b.x - d, b.y});
    return path;
}

ui::View Dots(ui::Size pan, double zoom, ui::Color color) {
    ui::DisplayList list;
    // Only the spacing follows the zoom, not the dot. At zoom 0.25 it is exactly 6, which already
    // draws no grid.
    const double spacing = gridStep * zoom;
    if (spacing > 6) {
        ui::DisplayList tile;
        // The ellipse is centred on the tile's origin, and the pattern starts at the pan, where
        // graph point (0, 0) appears; the dots therefore mark grid points, not cell centres.
        tile.fill(ui::Path::ellipse({{-dotDiameter / 2, -dotDiameter / 2}, {dotDiameter, dotDiameter}}), color);
        list.pattern({{pan.width, pan.height}, {spacing, spacing}, tile.commands()});
    }
    return ui::Canvas(std::move(list));
}

ui::View Wires(const Graph& graph, const Appearance& appearance) {
    const Automation automation = graph.automation();
    const std::set<UUID>& selection = graph.selection();
    std::vector<WireLine> lines;
    for (const Edge& edge : automation.edges) {
        const Node* from = automation.node(edge.from.node);
        const Node* to = automation.node(edge.to.node);
        // An edge is skipped when one of its steps is gone, when its source port isn't an output
        // of that kind of step or has no flow, or when either socket has no position.
        if (!from || !to) continue;
        const NodePort* port = output(from->kind, edge.from.port);
        if (!port || !port->flow) continue;
        const std::optional<ui::Point> a = Graph::point(edge.from, true, automation);
        const std::optional<ui::Point> b = Graph::point(edge.to, false, automation);
        if (!a || !b) continue;
        const bool highlighted = selection.contains(from->id) || selection.contains(to->id);
        const NodeFlow flow = *port->flow;
        ui::StrokeStyle style{.lineWidth = highlighted ? 2.5 : 2, .lineCap = ui::LineCap::round,
                              .lineJoin = ui::LineJoin::miter, .miterLimit = 10};
        // Pulse wires are solid; every other flow is dashed.
        if (flow != NodeFlow::pulse) style.dash = {6, 4};
        lines.push_back({wireCurve(*a, *b), color(flow, appearance).opacity(highlighted ? 1 : 0.7), style});
    }
    // The anchored end may be an output or an input. The curve always runs from output side to
    // input side, so a drag begun at an input starts at the loose point and ends at the anchor.
    if (const std::optional<Graph::WireDrag>& drag = graph.wire())
        if (std::optional<ui::Point> p = Graph::point(drag->anchor, drag->fromOutput, automation)) {
            const ui::Point loose = drag->point;
            lines.push_back({wireCurve(drag->fromOutput ? *p : loose, drag->fromOutput ? loose : *p),
                             color(drag->flow, appearance),
                             {.lineWidth = 2, .lineCap = ui::LineCap::round}});
        }
    // Must come before the extent, which starts from the first line.
    if (lines.empty()) return ui::View();

    // The surface spans the wires' extent, so wires of steps far from the origin are drawn too.
    ui::Rect extent = lines.front().path.bounds();
    for (const WireLine& line : lines) {
        const ui::Rect box = line.path.bounds();
        // All four edges are worked out before `extent` is assigned, since each depends on its old
        // value.
        const double minX = std::min(extent.minX(), box.minX()), minY = std::min(extent.minY(), box.minY());
        const double maxX = std::max(extent.maxX(), box.maxX()), maxY = std::max(extent.maxY(), box.maxY());
        extent = {{minX, minY}, {maxX - minX, maxY - minY}};
    }
    // Rounded outwards to whole points: wires from x = 10.5 to 90.2 give an origin of floor(6.5) =
    // 6 and a width of ceil(94.2) − 6 = 89.
    const ui::Point origin{std::floor(extent.minX() - strokeMargin), std::floor(extent.minY() - strokeMargin)};
    const ui::Size size{std::ceil(extent.maxX() + strokeMargin) - origin.x, std::ceil(extent.maxY() + strokeMargin) - origin.y};
    ui::DisplayList list;
    for (const WireLine& line : lines) {
        ui::Path shifted;
        for (const ui::Path::Element& element : line.path.elements()) {
            auto at = [&origin](ui::Point p) { return ui::Point{p.x - origin.x, p.y - origin.y}; };
            // wireCurve produces only a move and a curve, so anything that isn't a move is treated
            // as a curve. A new kind of element there needs its own case here.
            if (element.kind == ui::Path::Element::Kind::move) shifted.move(at(element.point));
            else shifted.addCurve(at(element.point), at(element.control1), at(element.control2));
        }
        list.stroke(std::move(shifted), line.color, line.style);
    }
    return ui::Canvas(std::move(list))
        .frame({.width = size.width, .height = size.height})
        .offset(origin.x, origin.y)
        .allowsHitTesting(false);
}

}  // namespace vexo::clockwork
