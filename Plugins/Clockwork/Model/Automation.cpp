// Automations: making one, looking up its steps and wires, and the names of its notice levels.

#include "Model/Automation.h"

#include <algorithm>

namespace vexo::clockwork {

// Builds an automation from its parts, finds its steps and wires by linear search, and maps notice
// levels to and from text. Due times count strictly after `settled`, so setting it to `now` keeps
// a new automation from being due for earlier moments. The lookups return pointers into the
// vectors, which adding or removing elements can invalidate.
Automation Automation::make(std::string name, std::vector<Node> nodes, std::vector<Edge> edges, Date now) {
    Automation automation;
    automation.id = UUID::random();
    automation.name = std::move(name);
    automation.settled = now;
    automation.nodes = std::move(nodes);
    automation.edges = std::move(edges);
    return automation;
}

const Node* Automation::node(const UUID& id) const {
    auto found = std::ranges::find(nodes, id, &Node::id);
    return found == nodes.end() ? nullptr : &*found;
}

Node* Automation::node(const UUID& id) {
    auto found = std::ranges::find(nodes, id, &Node::id);
    return found == nodes.end() ? nullptr : &*found;
}

// Matches the wire's receiving end; with several wires into one port, the earliest in the list is
// returned.
const Edge* Automation::edge(const Edge::End& into) const {
    auto found = std::ranges::find(edges, into, &Edge::to);
    return found == edges.end() ? nullptr : &*found;
}

std::string_view toString(Automation::Notify level) {
    switch (level) {
    case Automation::Notify::all: return "all";
    case Automation::Notify::important: return "important";
    case Automation::Notify::off: return "off";
    }
    return {};
}

// Wording for display; fromString does not accept it.
std::string_view title(Automation::Notify level) {
    switch (level) {
    case Automation::Notify::all: return "Every run";
    case Automation::Notify::important: return "Important updates";
    case Automation::Notify::off: return "Off";
    }
    return {};
}

}  // namespace vexo::clockwork

namespace vexo {

template <>
std::optional<clockwork::Automation::Notify> fromString<clockwork::Automation::Notify>(std::string_view text) {
    // Comparing against toString keeps reading and writing in step. The match is exact, so "All"
    // gives nothing.
    for (clockwork::Automation::Notify level : clockwork::allNotifyLevels)
        if (clockwork::toString(level) == text) return level;
    return std::nullopt;
}

}  // namespace vexo
