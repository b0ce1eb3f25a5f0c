// The graph editor's state: its observed fields, coordinates, zoom, card geometry and port hits.

#include "Graph/Graph.h"

#include "Store/AutomationStore.h"

#include "UI/NativeView.h"
#include "UI/UndoManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexo::clockwork {

namespace {

double limitedZoom(double zoom) { return std::clamp(zoom, Graph::minZoom, Graph::maxZoom); }

// Accepts a number held either as a double or as an integer, so a whole value such as a zoom of 1
// reads as well as 1.5. A missing key or another type gives nothing, which makes read() reject the
// whole viewport.
std::optional<double> numberIn(const base::Json& object, std::string_view key) {
    const base::Json* member = object.find(key);
    if (!member) return std::nullopt;
    if (std::optional<double> value = member->asDouble()) return value;
    if (std::optional<std::int64_t> value = member->asInt64()) return static_cast<double>(*value);
    return std::nullopt;
}

}  // namespace

std::optional<Graph::Viewport> Graph::Viewport::read(const base::Json& json) {
    if (!json.asObject()) return std::nullopt;
    std::optional<double> x = numberIn(json, "x");
    std::optional<double> y = numberIn(json, "y");
    std::optional<double> zoom = numberIn(json, "zoom");
    if (!x || !y || !zoom) return std::nullopt;
    return Viewport{*x, *y, *zoom};
}

base::Json Graph::Viewport::json() const { return base::Json::object({{"x", x}, {"y", y}, {"zoom", zoom}}); }

// The prefix keeps an input and an output with the same port id apart.
std::string Graph::Row::id() const { return (output ? "out." : "in.") + std::string(port.id); }

std::shared_ptr<Graph> Graph::make(UUID id, std::shared_ptr<AutomationStore> store) {
    return std::make_shared<Graph>(Key{}, id, std::move(store));
}

Graph::Graph(Key, UUID id, std::shared_ptr<AutomationStore> store) : id_(id), store_(std::move(store)) {}

void Graph::setPan(ui::Size pan) {
    pan_.set(pan);
    if (moved) moved();
}

void Graph::setZoom(double zoom) {
    zoom_.set(zoom);
    if (moved) moved();
}

void Graph::setSelection(std::set<UUID> selection) {
    std::optional<UUID> focused;
    // The focused step is read before the set is moved into the field, as the set can't be relied
    // on afterwards. None or several selected steps clear the focus.
    if (selection.size() == 1) focused = *selection.begin();
    selection_.set(std::move(selection));
    store_->setFocus(id_, focused);
}

Automation Graph::automation() const {
    if (std::optional<Automation> found = store_->automation(id_)) return std::move(*found);
    Automation empty;
    empty.id = id_;
    return empty;
}

std::shared_ptr<Runner> Graph::runner() const {
    const auto& runners = store_->runners().get();
    auto found = runners.find(id_);
    return found == runners.end() ? nullptr : found->second;
}

// The pointer does not keep the window alive, so use it at once and don't store it.
ui::UndoManager* Graph::undo() const {
    std::shared_ptr<ui::NativeView> view = canvas.lock();
    if (!view) return nullptr;
    std::shared_ptr<ui::NativeWindow> window = view->window();
    return window ? &window->undoManager() : nullptr;
}

Graph::Viewport Graph::viewportState() const {
    ui::Size at = pan();
    return {at.width, at.height, zoom()};
}

void Graph::setViewportState(Viewport viewport) {
    setPan({viewport.x, viewport.y});
    // The zoom is limited here because setZoom() stores whatever it is given, and toGraph()
    // divides by it; a saved zoom of 0 becomes 0.3.
    setZoom(limitedZoom(viewport.zoom));
}

ui::Point Graph::toGraph(ui::Point view) const {
    ui::Size at = pan_.peek();
    double scale = zoom_.peek();
    return {(view.x - at.width) / scale, (view.y - at.height) / scale};
}

ui::Point Graph::toScreen(ui::Point graph) const {
    ui::Size at = pan_.peek();
    double scale = zoom_.peek();
    return {graph.x * scale + at.width, graph.y * scale + at.height};
}

void Graph::zoom(double factor, ui::Point at) {
    // The point under the pointer must be found before the zoom changes, since toGraph() reads the
    // current one. With pan (40, 30), zoom 1, factor 2 and the pointer at (140, 130), it is (100,
    // 100), and the new pan is (140 - 200, 130 - 200) = (-60, -70). Using the limited scale for
    // the pan leaves the view still once the zoom is at its limit.
    ui::Point under = toGraph(at);
    double scale = limitedZoom(zoom_.peek() * factor);
    setZoom(scale);
    setPan({at.x - under.x * scale, at.y - under.y * scale});
}

std::vector<Graph::Row> Graph::rows(Node::Kind kind) {
    std::vector<Row> rows;
    // Rows start 32 below the card's top and stack without gaps, inputs before outputs. Two plain
    // rows lie at 32 and 58, and height() then gives 58 + 26 + 6 = 90.
    double y = 32;
    auto add = [&](std::span<const Node::Port> ports, bool output) {
        for (const Node::Port& port : ports) {
            double height = port.field == Node::Field::lines ? tallRow : row;
            rows.push_back({port, output, y, height});
            y += height;
        }
    };
    add(inputs(kind), false);
    add(outputs(kind), true);
    return rows;
}

double Graph::height(Node::Kind kind) { return height(rows(kind)); }

double Graph::height(std::span<const Row> laid) {
    if (laid.empty()) return 34;
    return laid.back().y + laid.back().height + 6;
}

std::optional<ui::Point> Graph::point(const Edge::End& end, bool output, const Automation& automation) {
    const Node* step = automation.node(end.node);
    if (!step) return std::nullopt;
    for (const Row& row : rows(step->kind))
        if (row.port.id == end.port && row.output == output)
            return ui::Point{step->x + (output ? width : 0), step->y + row.y + 13};
    return std::nullopt;
}

std::optional<Edge::End> Graph::target(ui::Point at, const WireDrag& drag) const {
    // Dividing by the zoom keeps the reach constant on screen: at zoom 0.5 it is 48 graph points.
    const double radius = 24 / zoom_.peek();
    std::optional<Edge::End> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    const Automation current = automation();
    for (const Node& step : current.nodes) {
        if (step.id == drag.anchor.node) continue;
        for (const Row& row : rows(step.kind)) {
            // A wire fits only a port of the opposite direction that carries the same flow; ports
            // without a flow take none. The step the wire started from was skipped above, so a
            // step can't be wired to itself here.
            if (row.output == drag.fromOutput || !row.port.flow || *row.port.flow != drag.flow) continue;
            ui::Point socket{step.x + (row.output ? width : 0), step.y + row.y + 13};
            double distance = std::hypot(socket.x - at.x, socket.y - at.y);
            if (distance < radius && distance < bestDistance) {
                best = Edge::End{step.id, std::string(row.port.id)};
                bestDistance = distance;
            }
        }
    }
    return best;
}

ui::Point Graph::opening() const {
    const Automation current = automation();
    // An empty graph has no edges to measure, and the infinities below would come through as the
    // position, so a fixed point of the view is used.
    if (current.nodes.empty()) return toGraph({80, 80});
    double right = -std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    for (const Node& step : current.nodes) {
        right = std::max(right, step.x + width);
        top = std::min(top, step.y);
    }
    // Places the step 48 right of the rightmost card edge, level with the topmost card. Cards at
    // (0, 20) and (300, 100) give (300 + 248 + 48, 20) = (596, 20), clear of both.
    return {right + 48, top};
}

}  // namespace vexo::clockwork
