// The graph editor's edits: any named change, adding a step, wiring two ports, deleting the
// selection, and scrolling a card into view. Each stores the automation through the store and
// registers one named undo action.

#include "Graph/Graph.h"

#include "Store/AutomationStore.h"

#include "Kit/MainThread.h"

#include "UI/Animation.h"

#include <algorithm>
#include <cmath>

namespace vexo::clockwork {

// Without a name the edit is stored but registers no undo action. A given `before` replaces the
// current state as the undo's starting point, so one action can cover unnamed changes stored
// earlier.
void Graph::change(std::optional<std::string> name, std::optional<Automation> before,
                   const std::function<void(Automation&)>& edit) {
    Automation current = automation();
    Automation earlier = before ? std::move(*before) : current;
    edit(current);
    store_->update(std::move(current));
    // Comes after the update, because the two-argument registerUndo reads automation() for the
    // state after the edit.
    if (name) registerUndo(*name, earlier);
}

void Graph::add(Node::Kind kind, ui::Point at) {
    Node step = Node::make(kind, {std::round(at.x), std::round(at.y)}, {},
                           MainThread::loop().clock().wallNow());
    Automation current = automation();
    const Automation earlier = current;
    current.nodes.push_back(step);
    store_->update(std::move(current));
    registerUndo("Add " + std::string(name(kind)), earlier);
    setSelection({step.id});
    reveal(step);
}

void Graph::connect(const Edge::End& from, const Edge::End& to) {
    if (from.node == to.node) return;
    Automation current = automation();
    const Automation earlier = current;
    // An input holds one wire, so whatever already ends at `to` goes first; making the same
    // connection again therefore leaves one wire, not two. Outputs are not checked and may feed
    // several inputs.
    std::erase_if(current.edges, [&](const Edge& edge) { return edge.to == to; });
    current.edges.push_back(Edge{from, to});
    store_->update(std::move(current));
    registerUndo("Connect", earlier);
}

void Graph::deleteSelection() {
    const std::set<UUID> selected = selection_.peek();
    if (selected.empty()) return;
    const std::string name = selected.size() == 1 ? "Delete Step" : "Delete Steps";
    Automation current = automation();
    const Automation earlier = current;
    std::erase_if(current.nodes, [&](const Node& step) { return selected.contains(step.id); });
    // Wires touching a removed step go in the same update, so no edge is left naming a missing
    // step and one undo restores both.
    std::erase_if(current.edges, [&](const Edge& edge) {
        return selected.contains(edge.from.node) || selected.contains(edge.to.node);
    });
    store_->update(std::move(current));
    registerUndo(name, earlier);
    setSelection({});
}

void Graph::reveal(const Node& step) {
    if (viewport.width == 0) return;
    constexpr double margin = 24;
    const ui::Point a = toScreen({step.x, step.y});
    const ui::Point b = toScreen({step.x + width, step.y + height(step.kind)});
    // Returns how far to move one axis. With size 600, a card from 500 to 720 gives 576 - 720 =
    // -144. A card from 10 to 700 cannot fit: -124 would put its start at -114, so the start wins
    // and the result is 24 - 10 = 14.
    auto shift = [&](double low, double high, double size) {
        if (high > size - margin) {
            double by = (size - margin) - high;
            return low + by < margin ? margin - low : by;
        }
        return low < margin ? margin - low : 0.0;
    };
    const double dx = shift(a.x, b.x, viewport.width);
    const double dy = shift(a.y, b.y, viewport.height);
    if (dx == 0 && dy == 0) return;
    const ui::Size at = pan_.peek();
    ui::withAnimation(ui::Animation::easeOut(0.2), [&] { setPan({at.width + dx, at.height + dy}); });
}

}  // namespace vexo::clockwork
