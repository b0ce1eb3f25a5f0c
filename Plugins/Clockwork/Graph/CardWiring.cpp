// The wiring step cards show.

#include "Graph/CardWiring.h"

#include <unordered_map>

namespace vexo::clockwork {

std::map<UUID, CardWiring> CardWiring::all(const Automation& automation) {
    std::unordered_map<UUID, const Node*> steps;
    for (const Node& step : automation.nodes) steps.emplace(step.id, &step);
    std::map<UUID, CardWiring> wiring;
    for (const Edge& edge : automation.edges) {
        wiring[edge.from.node].wiredOutputs.insert(edge.from.port);
        CardWiring& into = wiring[edge.to.node];
        // The first wire into an input is the one the input reads, as Automation::edge finds it.
        if (!into.wiredInputs.insert(edge.to.port).second) continue;
        if (auto source = steps.find(edge.from.node); source != steps.end())
            into.sources.emplace(edge.to.port, Source{source->second->name(), source->second->kind});
    }
    return wiring;
}

}  // namespace vexo::clockwork
