// The canvas's layers, its background gestures, moving steps and placing the step library.

#include "Graph/CanvasContent.h"

#include "Graph/CanvasDrawing.h"
#include "Graph/NodeView.h"
#include "Graph/StepLibrary.h"
#include "Store/AutomationStore.h"

#include "Kit/AppearanceCenter.h"
#include "UI/ModifierKeys.h"
#include "UI/Shape.h"
#include "UI/Views.h"

#include <algorithm>
#include <cmath>

namespace vexo::clockwork {

namespace {

// Builds the canvas's view tree from the graph's current state and turns pointer gestures into
// calls on that graph. Gesture closures hold the shared graph, not this value, so they keep
// working after the content has been rebuilt. Two coordinate systems meet here: gestures, the
// rubber band and the step library use canvas points, while steps are stored in graph points, so
// positions are converted by the graph or divided by its zoom. A move writes positions to the
// store as it goes and is handed over as one named change when it ends.
bool intersects(const ui::Rect& a, const ui::Rect& b) {
    // The comparisons are strict, so rectangles sharing only an edge don't count: with one ending
    // at x = 10 and the other starting there, 10 < 10 fails. A band of no width still hits a card
    // it lies inside.
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

// Both closures share the box in `moving`: the first change fills it, later ones read it, and the
// end empties it. The step is captured by id, since the automation is replaced while the drag goes
// on.
ui::DragGesture CanvasContent::move(const Node& step) const {
    const UUID id = step.id;
    auto box = moving.get();
    std::shared_ptr<Graph> editor = graph;
    auto changed = [editor, box, id](const ui::DragValue& value) {
        // The first change starts the move. Dragging an unselected step makes it the whole
        // selection; dragging a selected one takes the others along. The automation is copied
        // before any position changes, so `before` holds the state to go back to.
        if (!*box) {
            if (!editor->selection().contains(id)) editor->setSelection({id});
            Moving started{{}, editor->automation()};
            for (const Node& node : started.before.nodes)
                if (editor->selection().contains(node.id)) started.start.emplace(node.id, node.position());
            *box = std::move(started);
        }
        // The translation is the drag's total in canvas points, so it is divided by the zoom and
        // added to the starting position, not the current one; rounding then never adds up. A step
        // starting at x = 100, dragged 30 points at zoom 0.5, lands on 100 + 60 = 160.
        const double zoom = editor->zoom();
        Automation automation = editor->automation();
        for (Node& node : automation.nodes) {
            auto from = (*box)->start.find(node.id);
            if (from == (*box)->start.end()) continue;
            node.setPosition({std::round(from->second.x + value.translation.width / zoom),
                              std::round(from->second.y + value.translation.height / zoom)});
        }
        // Goes straight to the store, so the steps follow the pointer without a named change for
        // every movement.
        editor->store().update(std::move(automation));
    };
    auto ended = [editor, box](const ui::DragValue&) {
        // Nothing was recorded, so there is no move to finish.
        if (!*box) return;
        // Taken out before the reset, which destroys the Moving that holds it.
        Automation before = std::move((*box)->before);
        box->reset();
        // The edit is empty because the steps are already in place; the change only needs its name
        // and the earlier automation.
        editor->change(editor->selection().size() > 1 ? "Move Steps" : "Move Step", std::move(before), [](Automation&) {});
    };
    return ui::DragGesture{.minimumDistance = 2, .coordinateSpace = space, .onChanged = changed, .onEnded = ended};
}

// The panel hangs below the point unless its height and margin don't fit there. In a canvas 600
// high, a point at y = 500 needs 500 + 340 + 8 = 848, so the frame flips: it starts at 160 and
// ends at the point.
ui::Point CanvasContent::libraryOrigin(ui::Point screen, ui::Size viewport, bool& flipped) {
    flipped = false;
    // Without a width there is nothing to fit the panel into, so the point is used as it is.
    if (viewport.width <= 0) return screen;
    flipped = viewport.height < screen.y + libraryHeight + libraryMargin;
    // The left margin is applied last, so on a canvas too narrow for the panel its left edge stays
    // visible and the right side runs over.
    const double x = std::max(std::min(screen.x, viewport.width - StepLibrary::panelWidth - libraryMargin), libraryMargin);
    const double y = flipped ? std::max(screen.y - libraryHeight, libraryMargin) : std::max(screen.y, libraryMargin);
    return {x, y};
}

ui::View CanvasContent::background() const {
    std::shared_ptr<Graph> editor = graph;
    // The rubber band: the rectangle of the drag's two ends; the steps whose cards it touches are
    // selected, added to the selection there was when Shift is held at that moment.
    auto band = [editor](const ui::DragValue& value) {
        // The smaller coordinate and the absolute difference keep the size positive when the drag
        // goes up or left.
        const ui::Rect marquee{{std::min(value.startLocation.x, value.location.x), std::min(value.startLocation.y, value.location.y)},
                               {std::abs(value.location.x - value.startLocation.x),
                                std::abs(value.location.y - value.startLocation.y)}};
        editor->setMarquee(marquee);
        // The band is kept in canvas points for drawing, but cards are compared in graph points,
        // so its two corners are converted.
        const ui::Point a = editor->toGraph(marquee.origin);
        const ui::Point b = editor->toGraph({marquee.maxX(), marquee.maxY()});
        const ui::Rect area{a, {b.x - a.x, b.y - a.y}};
        std::set<UUID> hits;
        for (const Node& node : editor->automation().nodes)
            if (intersects(area, {{node.x, node.y}, {Graph::width, Graph::height(node.kind)}})) hits.insert(node.id);
        if (ui::contains(ui::currentModifierKeys(), ui::EventModifiers::shift)) {
            std::set<UUID> united = editor->selection();
            united.insert(hits.begin(), hits.end());
            editor->setSelection(std::move(united));
        } else {
            // Without Shift each change replaces the selection, so steps the band leaves are
            // dropped, and a band over no card clears it.
            editor->setSelection(std::move(hits));
        }
    };
    // The selection was set during the drag; only the band itself has to go.
    auto bandEnded = [editor](const ui::DragValue&) { editor->setMarquee(std::nullopt); };
    // The content shape makes the gaps between dots clickable too. A double click stores its point
    // twice: in canvas points to place the panel, and in graph points to place the step picked
    // from it.
    return Dots(graph->pan(), graph->zoom(), appearance.colors.text.opacity(0.12))
        .contentShape(ui::Rectangle())
        .onTapGesture(2, space,
                      [editor](ui::Point at) { editor->setLibrary(Graph::Placement{at, editor->toGraph(at)}); })
        .onTapGesture([editor] {
            editor->setSelection({});
            editor->setLibrary(std::nullopt);
            editor->setRenaming(std::nullopt);
        })
        .gesture({.minimumDistance = 3, .coordinateSpace = space, .onChanged = band, .onEnded = bandEnded});
}

// The graph point is copied into the pick closure, so the new step lands where the library was
// asked for. Picking adds the step first, then closes the panel.
ui::View CanvasContent::library(const Graph::Placement& placement) const {
    std::shared_ptr<Graph> editor = graph;
    bool flipped = false;
    const ui::Point origin = libraryOrigin(placement.screen, graph->viewport, flipped);
    const ui::Point at = placement.graph;
    StepLibrary panel{.pick = [editor, at](NodeKind kind) {
                          editor->add(kind, at);
                          editor->setLibrary(std::nullopt);
                      },
                      .close = [editor] { editor->setLibrary(std::nullopt); }};
    // When flipped, the panel is aligned to the frame's bottom, so one shorter than the frame
    // still ends next to the point.
    return ui::View(std::move(panel))
        .frame({.height = libraryHeight, .alignment = flipped ? ui::Alignment::bottom() : ui::Alignment::top()})
        .offset(origin.x, origin.y)
        .id("library");
}

ui::View CanvasContent::body() const {
    const Automation automation = graph->automation();
    const ui::Size pan = graph->pan();
    const double zoom = graph->zoom();

    // What each card shows of the graph is read here once, so only the cards whose own values
    // changed are evaluated again: a drag moving a few steps leaves the others as they were.
    std::map<UUID, CardWiring> wirings = CardWiring::all(automation);
    const std::set<UUID>& selection = graph->selection();
    const std::optional<UUID>& renaming = graph->renaming();
    // Wires go in first, so the cards lie over them.
    std::vector<ui::View> layer{Wires(*graph, appearance).id("wires")};
    for (const Node& step : automation.nodes) {
        // A step without an entry gets an empty wiring; a found one can be moved out, as the map
        // is local to this evaluation.
        auto wiring = wirings.find(step.id);
        NodeView card{graph, step, move(step), wiring == wirings.end() ? CardWiring{} : std::move(wiring->second),
                      selection.contains(step.id), renaming == step.id};
        // Each card in a layer of its own, so moving a step changes one style on a page.
        layer.push_back(ui::Transformed({.offset = {step.x, step.y}}, {ui::Equatable(std::move(card))}).id(step.id.toString()));
    }

    std::vector<ui::View> layers{background().id("background"),
                                 ui::Transformed({.scale = zoom, .offset = {pan.width, pan.height}}, std::move(layer)).id("graph")};
    // Lies outside the scaled layer because it is in canvas points, which also keeps its border 1
    // point wide at every zoom.
    if (const std::optional<ui::Rect>& marquee = graph->marquee())
        layers.push_back(ui::Rectangle()
                             .fill(appearance.colors.accent.opacity(0.08))
                             .overlay(ui::Rectangle().strokeBorder(appearance.colors.accent.opacity(0.6), 1))
                             .frame({.width = marquee->size.width, .height = marquee->size.height})
                             .offset(marquee->origin.x, marquee->origin.y)
                             .allowsHitTesting(false)
                             .id("marquee"));
    // Takes no hits, so the double click it asks for reaches the background.
    if (automation.nodes.empty())
        layers.push_back(ui::Text("Double-click to add a step")
                             .font(ui::Font::system(13))
                             .foreground(appearance.colors.tertiaryText)
                             .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
                             .allowsHitTesting(false)
                             .id("hint"));
    if (const std::optional<Graph::Placement>& placement = graph->library()) layers.push_back(library(*placement));

    // Aligned to the top left because the offsets of the band and the library are measured from
    // that corner.
    return ui::ZStack(ui::ZStackOptions{.alignment = ui::Alignment::topLeading()}, std::move(layers))
        .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::topLeading()})
        .clipShape(ui::Rectangle())
        .environment(vexoAppearance, appearance)
        .coordinateSpace(space);
}

}  // namespace vexo::clockwork
