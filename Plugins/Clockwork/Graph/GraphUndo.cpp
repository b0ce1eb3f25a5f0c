// Undo and redo of the graph editor's edits. An action keeps the automation before and after its
// edit and, when run, carries over only what the edit changed between the two (steps added or
// removed, positions, titles, wires) onto the automation as it is now, so values typed into steps
// since stay as they are. Running it registers the opposite action under the same name.

#include "Graph/Graph.h"

#include "Store/AutomationStore.h"

#include "UI/UndoManager.h"

#include <algorithm>
#include <map>

namespace vexo::clockwork {

namespace {

const Node* stepIn(const std::vector<Node>& steps, const UUID& id) {
    auto found = std::ranges::find(steps, id, &Node::id);
    return found == steps.end() ? nullptr : &*found;
}

// Puts `item` into `list` after the nearest item that precedes it in `order` and is in `list`
// (found by `same`), or first when none does, so restored steps and wires keep their place.
template <class T, class Same>
void insertInOrder(std::vector<T>& list, const std::vector<T>& order, std::size_t index, const T& item, Same same) {
    for (std::size_t before = index; before-- > 0;) {
        auto found = std::ranges::find_if(list, [&](const T& present) { return same(present, order[before]); });
        if (found != list.end()) {
            list.insert(found + 1, item);
            return;
        }
    }
    list.insert(list.begin(), item);
}

// The steps of `to` that `from` lacks come back, those of `from` that `to` lacks go, and the
// position and title of each step in both follow `to` where the two differ.
void carrySteps(std::vector<Node>& steps, const std::vector<Node>& from, const std::vector<Node>& to) {
    std::erase_if(steps, [&](const Node& step) { return stepIn(from, step.id) && !stepIn(to, step.id); });
    for (std::size_t i = 0; i < to.size(); ++i) {
        const Node& wanted = to[i];
        const Node* had = stepIn(from, wanted.id);
        auto present = std::ranges::find(steps, wanted.id, &Node::id);
        if (!had) {
            if (present == steps.end())
                insertInOrder(steps, to, i, wanted, [](const Node& a, const Node& b) { return a.id == b.id; });
            continue;
        }
        if (present == steps.end()) continue;
        if (had->position() != wanted.position()) present->setPosition(wanted.position());
        if (had->title != wanted.title) present->title = wanted.title;
    }
}

// Wires counted, so a wire twice in one list is carried over as often as it differs.
std::map<Edge, int> counted(const std::vector<Edge>& edges) {
    std::map<Edge, int> counts;
    for (const Edge& edge : edges) ++counts[edge];
    return counts;
}

// The wires `from` has beyond `to` go; those `to` has beyond `from` come back when both their
// steps are there.
void carryWires(Automation& automation, const std::vector<Edge>& from, const std::vector<Edge>& to) {
    std::map<Edge, int> had = counted(from);
    std::map<Edge, int> wanted = counted(to);
    for (const auto& [edge, count] : had) {
        int extra = count - (wanted.contains(edge) ? wanted[edge] : 0);
        for (auto it = automation.edges.end(); extra > 0 && it != automation.edges.begin();) {
            --it;
            if (*it == edge) {
                it = automation.edges.erase(it);
                --extra;
            }
        }
    }
    std::map<Edge, int> missing;
    for (const auto& [edge, count] : wanted) missing[edge] = count - (had.contains(edge) ? had[edge] : 0);
    for (std::size_t i = 0; i < to.size(); ++i) {
        const Edge& edge = to[i];
        if (missing[edge] <= 0) continue;
        --missing[edge];
        if (!automation.node(edge.from.node) || !automation.node(edge.to.node)) continue;
        insertInOrder(automation.edges, to, i, edge, [](const Edge& a, const Edge& b) { return a == b; });
    }
}

}  // namespace

void Graph::registerUndo(const std::string& name, const Automation& earlier) {
    registerUndo(name, earlier, automation());
}

void Graph::registerUndo(const std::string& name, Automation earlier, Automation later) {
    ui::UndoManager* history = undo();
    if (!history) return;
    history->registerUndo([self = shared_from_this(), name, earlier = std::move(earlier), later = std::move(later)] {
        self->apply(name, earlier, later);
    });
    history->setActionName(name);
}

void Graph::apply(const std::string& name, const Automation& earlier, const Automation& later) {
    Automation current = automation();
    carrySteps(current.nodes, later.nodes, earlier.nodes);
    carryWires(current, later.edges, earlier.edges);
    std::set<UUID> kept;
    for (const UUID& id : selection_.peek())
        if (stepIn(earlier.nodes, id) && current.node(id)) kept.insert(id);
    store_->update(std::move(current));
    setSelection(std::move(kept));
    registerUndo(name, later, earlier);
}

}  // namespace vexo::clockwork
