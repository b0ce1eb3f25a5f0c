// Copying steps to the general pasteboard and pasting them back: the selected steps and the wires
// between them as JSON {nodes, edges} under the steps type (dates as seconds since 2001), with the
// steps' names as text beside it.

#include "Graph/Graph.h"

#include "Model/RecordCoding.h"
#include "Store/AutomationStore.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "UI/Services/Pasteboard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace vexo::clockwork {

namespace {

struct Clip {
    std::vector<Node> nodes;
    std::vector<Edge> edges;
};

std::optional<std::string> encodeClip(const Clip& clip) {
    base::JsonArray nodes;
    for (const Node& step : clip.nodes) nodes.push_back(encode(step, DateForm::referenceSeconds));
    return base::writeJson(base::Json::object({{"nodes", base::Json(std::move(nodes))}, {"edges", encode(clip.edges)}}));
}

// All or nothing: malformed JSON, a missing member, a `nodes` that is not an array or a single
// step that fails to decode rejects the whole clip, so paste() never inserts part of one.
std::optional<Clip> decodeClip(const std::vector<std::uint8_t>& bytes) {
    try {
        const base::Json json = base::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        Clip clip;
        const base::JsonArray* nodes = requiredMember(json, "nodes").asArray();
        if (!nodes) return std::nullopt;
        for (const base::Json& step : *nodes) clip.nodes.push_back(decodeNode(step, DateForm::referenceSeconds));
        clip.edges = decodeEdges(requiredMember(json, "edges"));
        return clip;
    } catch (const std::exception&) {
        return std::nullopt;  // not a clip of steps: nothing to paste
    }
}

}  // namespace

void Graph::copySelection() const {
    const Automation current = automation();
    const std::set<UUID>& selected = selection_.peek();
    Clip clip;
    std::string names;
    // Goes through the automation rather than the selection, so the copied steps and their names
    // keep the automation's order, not the order of the ids in the set.
    for (const Node& step : current.nodes) {
        if (!selected.contains(step.id)) continue;
        clip.nodes.push_back(step);
        if (!names.empty()) names += ", ";
        names += step.name();
    }
    if (clip.nodes.empty()) return;
    // A wire is copied only when both of its steps are; one leading out of the selection would
    // have no step to join after pasting.
    for (const Edge& edge : current.edges)
        if (selected.contains(edge.from.node) && selected.contains(edge.to.node)) clip.edges.push_back(edge);
    // Encoded before the pasteboard is cleared, so a failure here leaves its earlier contents in
    // place.
    std::optional<std::string> data = encodeClip(clip);
    if (!data) return;
    ui::Pasteboard& board = ui::Pasteboard::general();
    board.clearContents();
    board.setData(ui::Pasteboard::Bytes(data->begin(), data->end()), pasteType);
    board.setString(names);
}

// Checks only that data of the steps type is present, without decoding it; paste() may still find
// nothing usable and do nothing.
bool Graph::canPaste() const { return ui::Pasteboard::general().data(pasteType).has_value(); }

void Graph::paste() {
    std::optional<ui::Pasteboard::Bytes> data = ui::Pasteboard::general().data(pasteType);
    if (!data) return;
    std::optional<Clip> clip = decodeClip(*data);
    if (!clip || clip->nodes.empty()) return;

    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    for (const Node& step : clip->nodes) {
        minX = std::min(minX, step.x);
        minY = std::min(minY, step.y);
    }
    // The clip's top left corner lands on the pointer, or 30 points right of and below where it
    // was copied when there is none. With steps at (100, 100) and (300, 150) and the pointer at
    // (400, 300), they land at (400, 300) and (600, 350); without a pointer, at (130, 130) and
    // (330, 180).
    const ui::Point origin = pointer.value_or(ui::Point{minX + 30, minY + 30});

    // Maps each copied id to a fresh one. Pasting into the automation the steps came from, or
    // pasting twice, would otherwise give several steps the same id, and the wires below need the
    // map to follow their steps.
    std::map<UUID, UUID> renamed;
    std::vector<Node> steps;
    for (Node step : clip->nodes) {
        UUID fresh = UUID::random();
        renamed[step.id] = fresh;
        step.id = fresh;
        step.x = std::round(origin.x + (step.x - minX));
        step.y = std::round(origin.y + (step.y - minY));
        steps.push_back(std::move(step));
    }
    std::vector<Edge> wires;
    for (const Edge& edge : clip->edges) {
        auto from = renamed.find(edge.from.node);
        auto to = renamed.find(edge.to.node);
        // The clip comes from outside the graph, so a wire may name a step the clip doesn't hold;
        // it is left out.
        if (from == renamed.end() || to == renamed.end()) continue;
        wires.push_back(Edge{{from->second, edge.from.port}, {to->second, edge.to.port}});
    }

    const std::string name = steps.size() == 1 ? "Paste Step" : "Paste Steps";
    Automation current = automation();
    const Automation earlier = current;
    std::set<UUID> pasted;
    for (const Node& step : steps) pasted.insert(step.id);
    current.nodes.insert(current.nodes.end(), steps.begin(), steps.end());
    current.edges.insert(current.edges.end(), wires.begin(), wires.end());
    store_->update(std::move(current));
    registerUndo(name, earlier);
    setSelection(std::move(pasted));
}

}  // namespace vexo::clockwork
