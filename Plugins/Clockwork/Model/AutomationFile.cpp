// The automation document: writing, reading with its two refusals, and becoming a new automation.

#include "Model/AutomationFile.h"

#include "Model/Coding.h"
#include "Model/RecordCoding.h"

#include "Base/JsonWriter.h"

#include <map>

namespace vexo::clockwork {

// Copies an automation's name, steps and wires into a tagged document, turns that into JSON bytes,
// and goes the other way through two separate calls. `read` only decodes and checks the format and
// version; `automation` then gives the steps new ids and moves the wires onto them. The two
// `Problem` factories supply the refusals that `read` throws once all the members have decoded.
AutomationFile::Problem AutomationFile::Problem::newer(std::int64_t version) {
    return Problem(Kind::newer,
                   "This automation was saved by a newer version (format " + std::to_string(version) + ").");
}

AutomationFile::Problem AutomationFile::Problem::notAutomation() {
    return Problem(Kind::notAutomation, "This isn't an automation file.");
}

AutomationFile::Problem::~Problem() = default;

AutomationFile AutomationFile::of(const Automation& automation) {
    AutomationFile file;
    // `format` and `version` are not set here: the struct's own initial values stand, and `data`
    // writes them out.
    file.name = automation.name;
    file.nodes = automation.nodes;
    file.edges = automation.edges;
    return file;
}

Data AutomationFile::data() const {
    base::Json object = base::Json::object({{"edges", encode(edges)},
                                            {"format", format},
                                            {"name", name},
                                            {"nodes", encode(nodes)},
                                            {"version", version}});
    std::optional<std::string> text = base::writeJson(
        object, {.layout = base::JsonLayout::pretty, .keys = base::JsonKeyOrder::sorted, .slash = base::JsonSlash::plain});
    if (!text) throw EncodingError("An automation file cannot hold a number that is not finite.");
    return Data(text->begin(), text->end());
}

AutomationFile AutomationFile::read(std::span<const std::uint8_t> bytes) {
    base::Json json = readJSONBytes(bytes);
    AutomationFile file;
    // Members decode in this order and the first failure ends the read, so a broken "edges" is
    // reported before a broken "name".
    file.edges = reading("edges", [&] { return decodeEdges(requiredMember(json, "edges")); });
    file.format = reading("format", [&] { return readText(requiredMember(json, "format")); });
    file.name = reading("name", [&] { return readText(requiredMember(json, "name")); });
    file.nodes = reading("nodes", [&] { return decodeNodes(requiredMember(json, "nodes")); });
    file.version = reading("version", [&] { return readInteger(requiredMember(json, "version")); });
    // Format comes before version, because a version number means nothing in another format's
    // file.
    if (file.format != type) throw Problem::notAutomation();
    if (file.version >= 2) throw Problem::newer(file.version);
    return file;
}

Automation AutomationFile::automation(Date now) const {
    std::map<UUID, UUID> renamed;
    std::vector<Node> copies;
    copies.reserve(nodes.size());
    for (const Node& node : nodes) {
        Node copy = node;
        copy.id = UUID::random();
        renamed[node.id] = copy.id;  // of two steps with one id, the later one's new id stands
        copies.push_back(std::move(copy));
    }
    std::vector<Edge> kept;
    for (const Edge& edge : edges) {
        auto from = renamed.find(edge.from.node);
        auto to = renamed.find(edge.to.node);
        // A wire needs both ends among the file's steps; if either is unknown it is left out and
        // the rest go on.
        if (from == renamed.end() || to == renamed.end()) continue;
        // Only the step ids change; port ids are carried over unchecked.
        kept.push_back(Edge{{from->second, edge.from.port}, {to->second, edge.to.port}});
    }
    return Automation::make(name, std::move(copies), std::move(kept), now);
}

}  // namespace vexo::clockwork
