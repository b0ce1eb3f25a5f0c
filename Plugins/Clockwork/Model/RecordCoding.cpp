// The JSON form of automations, steps, step values, wires and run records.

#include "Model/Coding.h"
#include "Model/RecordCoding.h"

namespace vexo::clockwork {

namespace {

// Path part for an array element, as in "[2]" for the third, so that a failure inside an array
// says which element it came from.
std::string indexed(std::size_t index) { return "[" + std::to_string(index) + "]"; }

// Reads an array all or nothing: the first element that fails to decode throws out of the loop and
// the records already read are lost. It serves the parts of one record, such as its nodes, wires
// or steps. An empty array gives an empty vector.
template <class Record, class Decode>
std::vector<Record> decodeArray(const base::Json& json, Decode decode) {
    const base::JsonArray* array = json.asArray();
    if (!array) throw DecodingError::typeMismatch("an array");
    std::vector<Record> records;
    records.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i)
        records.push_back(reading(indexed(i), [&] { return decode((*array)[i]); }));
    return records;
}

// Reads an array element by element, turning a DecodingError into an entry in `failures` instead
// of passing it on. With three elements of which the second is bad, `records` holds two and
// `failures` one with index 1, so a position in `records` need not match the position in the
// array. Other exception types still leave the loop.
template <class Record, class Decode>
RecordList<Record> decodeEach(const base::Json& json, Decode decode) {
    const base::JsonArray* array = json.asArray();
    if (!array) throw DecodingError::typeMismatch("an array");
    RecordList<Record> list;
    for (std::size_t i = 0; i < array->size(); ++i) {
        try {
            list.records.push_back(decode((*array)[i]));
        } catch (const DecodingError& error) {
            list.failures.push_back({i, error.debugDescription()});
        }
    }
    return list;
}

template <class Value>
base::Json encodeArray(const std::vector<Value>& values) {
    base::JsonArray array;
    array.reserve(values.size());
    for (const Value& value : values) array.push_back(encode(value));
    return base::Json(std::move(array));
}

// Turns stored text into an enum through the `fromString` specialization for `Raw`. Text with no
// match fails the read instead of falling back to a default: a run state of "paused" throws, with
// the text in the message.
template <class Raw>
Raw readRaw(const base::Json& json) {
    std::string text = readText(json);
    std::optional<Raw> value = fromString<Raw>(text);
    if (!value) throw DecodingError::dataCorrupted("Cannot initialize from invalid value " + text);
    return *value;
}

// Collects into a set, so repeats vanish and order is lost: [5, 2, 5] becomes {2, 5}, and writing
// it back gives [2, 5]. One element that `readInteger` refuses fails the whole value.
NodeValue::Days readDays(const base::Json& json) {
    const base::JsonArray* array = json.asArray();
    if (!array) throw DecodingError::typeMismatch("an array");
    NodeValue::Days days;
    for (std::size_t i = 0; i < array->size(); ++i)
        days.insert(reading(indexed(i), [&] { return readInteger((*array)[i]); }));
    return days;
}

}  // namespace

// A value holds one of four forms, and the object gets a single member named after it, such as
// {"number": 15}. `decodeNodeValue` tells the forms apart by that name, so the names here and
// there must stay the same.
base::Json encode(const NodeValue& value, DateForm dates) {
    if (const std::string* text = value.asText()) return base::Json::object({{"text", *text}});
    if (const Date* date = value.asDate()) return base::Json::object({{"date", dateJSON(*date, dates)}});
    if (const std::int64_t* number = value.asNumber()) return base::Json::object({{"number", *number}});
    // With the other three forms ruled out the value must hold days, which is why `asDays` is
    // dereferenced without a test.
    base::JsonArray days;
    for (std::int64_t day : *value.asDays()) days.push_back(base::Json(day));  // a set: ascending
    return base::Json::object({{"days", base::Json(std::move(days))}});
}

// `values` is written even when empty, because `decodeNode` requires the member; only `title` may
// be missing. `dates` affects the step's values alone.
base::Json encode(const Node& node, DateForm dates) {
    base::JsonObject object;
    object.push_back({"id", uuidJSON(node.id)});
    object.push_back({"kind", base::Json(toString(node.kind))});
    if (node.title) object.push_back({"title", base::Json(*node.title)});
    object.push_back({"x", base::Json(node.x)});
    object.push_back({"y", base::Json(node.y)});
    base::JsonObject values;
    for (const auto& [key, value] : node.values) values.push_back({key, encode(value, dates)});
    object.push_back({"values", base::Json(std::move(values))});
    return base::Json(std::move(object));
}

base::Json encode(const Edge& edge) {
    auto end = [](const Edge::End& at) { return base::Json::object({{"node", uuidJSON(at.node)}, {"port", at.port}}); };
    return base::Json::object({{"from", end(edge.from)}, {"to", end(edge.to)}});
}

base::Json encode(const Automation& automation) {
    base::JsonObject object;
    object.push_back({"id", uuidJSON(automation.id)});
    object.push_back({"name", base::Json(automation.name)});
    object.push_back({"enabled", base::Json(automation.enabled)});
    object.push_back({"settled", dateJSON(automation.settled)});
    // The list overloads take no date form, so dates within the steps of an automation are in the
    // default text form.
    object.push_back({"nodes", encode(automation.nodes)});
    object.push_back({"edges", encode(automation.edges)});
    if (automation.notify) object.push_back({"notify", base::Json(toString(*automation.notify))});
    return base::Json(std::move(object));
}

base::Json encode(const std::vector<Node>& nodes) { return encodeArray(nodes); }
base::Json encode(const std::vector<Edge>& edges) { return encodeArray(edges); }
base::Json encode(const std::vector<Automation>& automations) { return encodeArray(automations); }

// Presence alone picks the form: with both "text" and "number" given, the number is ignored, and
// if the text is malformed the read fails without trying the number. A null member counts as
// absent, so {"text": null, "number": 3} is read as the number 3.
NodeValue decodeNodeValue(const base::Json& json, DateForm dates) {
    if (!json.asObject()) throw DecodingError::typeMismatch("an object");
    if (const base::Json* text = presentMember(json, "text"))
        return NodeValue::text(reading("text", [&] { return readText(*text); }));
    if (const base::Json* date = presentMember(json, "date"))
        return NodeValue::date(reading("date", [&] { return readDate(*date, dates); }));
    if (const base::Json* number = presentMember(json, "number"))
        return NodeValue::number(reading("number", [&] { return readInteger(*number); }));
    if (const base::Json* days = presentMember(json, "days"))
        return NodeValue::days(reading("days", [&] { return readDays(*days); }));
    throw RecordError(DecodingError::Kind::dataCorrupted, "No value", "");
}

Node decodeNode(const base::Json& json, DateForm dates) {
    Node node;
    node.id = reading("id", [&] { return readUUID(requiredMember(json, "id")); });
    node.kind = reading("kind", [&] { return readRaw<NodeKind>(requiredMember(json, "kind")); });
    if (const base::Json* title = presentMember(json, "title"))
        node.title = reading("title", [&] { return readText(*title); });
    node.x = reading("x", [&] { return readNumber(requiredMember(json, "x")); });
    node.y = reading("y", [&] { return readNumber(requiredMember(json, "y")); });
    // A pointer into `json`, not a copy, so it is good only as long as `json` is.
    const base::JsonObject* object = reading("values", [&] {
        const base::JsonObject* members = requiredMember(json, "values").asObject();
        if (!members) throw DecodingError::typeMismatch("an object");
        return members;
    });
    for (const base::JsonMember& member : *object) {
        // The test comes before decoding, so a later duplicate is skipped without being read and
        // cannot fail the node even when malformed.
        if (node.values.contains(member.key)) continue;  // a repeated key: the first one stands
        NodeValue value = reading("values", [&] {
            return reading(member.key, [&] {
                // Null is an error here, unlike for optional fields such as the title, since a key
                // that is present needs a value.
                if (member.value.isNull()) throw DecodingError::valueNotFound("a value");
                return decodeNodeValue(member.value, dates);
            });
        });
        node.values.emplace(member.key, std::move(value));
    }
    return node;
}

// A wire is read on its own: whether its ends name nodes and ports that exist is not tested here.
Edge decodeEdge(const base::Json& json) {
    auto end = [](const base::Json& at) {
        Edge::End read;
        read.node = reading("node", [&] { return readUUID(requiredMember(at, "node")); });
        read.port = reading("port", [&] { return readText(requiredMember(at, "port")); });
        return read;
    };
    Edge edge;
    edge.from = reading("from", [&] { return end(requiredMember(json, "from")); });
    edge.to = reading("to", [&] { return end(requiredMember(json, "to")); });
    return edge;
}

std::vector<Node> decodeNodes(const base::Json& json) { 
    // The lambda is needed because `decodeArray` calls its argument with the JSON alone, and a
    // function passed as an argument loses its default for `dates`.
    return decodeArray<Node>(json, [](const base::Json& node) { return decodeNode(node); });
}
std::vector<Edge> decodeEdges(const base::Json& json) { return decodeArray<Edge>(json, decodeEdge); }

// Members are read in turn and the first failure ends the read, so an error names one place even
// when several are wrong. A bad step or wire fails the whole automation, because `decodeNodes` and
// `decodeEdges` keep no partial list.
Automation decodeAutomation(const base::Json& json) {
    Automation automation;
    automation.id = reading("id", [&] { return readUUID(requiredMember(json, "id")); });
    automation.name = reading("name", [&] { return readText(requiredMember(json, "name")); });
    automation.enabled = reading("enabled", [&] { return readBool(requiredMember(json, "enabled")); });
    automation.settled = reading("settled", [&] { return readDate(requiredMember(json, "settled")); });
    automation.nodes = reading("nodes", [&] { return decodeNodes(requiredMember(json, "nodes")); });
    automation.edges = reading("edges", [&] { return decodeEdges(requiredMember(json, "edges")); });
    if (const base::Json* notify = presentMember(json, "notify"))
        automation.notify = reading("notify", [&] { return readRaw<Automation::Notify>(*notify); });
    return automation;
}

// `decodeEach` wraps one whole automation at a time: a bad wire deep inside the third automation
// gives one failure with index 2, and the others are still returned.
RecordList<Automation> decodeAutomationList(const base::Json& json) {
    return decodeEach<Automation>(json, decodeAutomation);
}

// Run records.

base::Json encode(const Run::Step& step) {
    base::JsonObject object;
    object.push_back({"node", uuidJSON(step.node)});
    object.push_back({"name", base::Json(step.name)});
    object.push_back({"kind", base::Json(step.kind)});
    object.push_back({"state", base::Json(toString(step.state))});
    object.push_back({"started", dateJSON(step.started)});
    if (step.ended) object.push_back({"ended", dateJSON(*step.ended)});
    auto optionalText = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value) object.push_back({std::string(key), base::Json(*value)});
    };
    optionalText("note", step.note);
    optionalText("output", step.output);
    optionalText("session", step.session);
    optionalText("agent", step.agent);
    optionalText("folder", step.folder);
    return base::Json(std::move(object));
}

base::Json encode(const Run& run) {
    base::JsonObject object;
    object.push_back({"id", uuidJSON(run.id)});
    object.push_back({"date", dateJSON(run.date)});
    if (run.ended) object.push_back({"ended", dateJSON(*run.ended)});
    object.push_back({"scheduled", base::Json(run.scheduled)});
    // Written even when empty, since `decodeRun` requires "sessions"; the same holds for "steps".
    base::JsonArray sessions;
    for (const std::string& session : run.sessions) sessions.push_back(base::Json(session));
    object.push_back({"sessions", base::Json(std::move(sessions))});
    object.push_back({"failed", base::Json(run.failed)});
    object.push_back({"steps", encodeArray(run.steps)});
    return base::Json(std::move(object));
}

base::Json encode(const std::vector<Run>& runs) { return encodeArray(runs); }

namespace {

Run::Step decodeRunStep(const base::Json& json) {
    Run::Step step;
    step.node = reading("node", [&] { return readUUID(requiredMember(json, "node")); });
    step.name = reading("name", [&] { return readText(requiredMember(json, "name")); });
    // Kept as text and not turned into a NodeKind, so a step whose kind the catalogue does not
    // have still reads. The state, by contrast, must be one of the four known ones.
    step.kind = reading("kind", [&] { return readText(requiredMember(json, "kind")); });
    step.state = reading("state", [&] { return readRaw<Run::State>(requiredMember(json, "state")); });
    step.started = reading("started", [&] { return readDate(requiredMember(json, "started")); });
    if (const base::Json* ended = presentMember(json, "ended"))
        step.ended = reading("ended", [&] { return readDate(*ended); });
    // Null and absent both give an empty optional; a member that is not text still fails the step,
    // and with it the run.
    auto optionalText = [&](std::string_view key) -> std::optional<std::string> {
        const base::Json* member = presentMember(json, key);
        if (!member) return std::nullopt;
        return reading(key, [&] { return readText(*member); });
    };
    step.note = optionalText("note");
    step.output = optionalText("output");
    step.session = optionalText("session");
    step.agent = optionalText("agent");
    step.folder = optionalText("folder");
    return step;
}

std::vector<std::string> readTexts(const base::Json& json) {
    const base::JsonArray* array = json.asArray();
    if (!array) throw DecodingError::typeMismatch("an array");
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < array->size(); ++i)
        texts.push_back(reading(indexed(i), [&] { return readText((*array)[i]); }));
    return texts;
}

}  // namespace

Run decodeRun(const base::Json& json) {
    Run run;
    run.id = reading("id", [&] { return readUUID(requiredMember(json, "id")); });
    run.date = reading("date", [&] { return readDate(requiredMember(json, "date")); });
    // An absent "ended" reads as a run still going on, which `status` then reports as running or
    // waiting.
    if (const base::Json* ended = presentMember(json, "ended"))
        run.ended = reading("ended", [&] { return readDate(*ended); });
    run.scheduled = reading("scheduled", [&] { return readBool(requiredMember(json, "scheduled")); });
    run.sessions = reading("sessions", [&] { return readTexts(requiredMember(json, "sessions")); });
    run.failed = reading("failed", [&] { return readBool(requiredMember(json, "failed")); });
    run.steps = reading("steps", [&] { return decodeArray<Run::Step>(requiredMember(json, "steps"), decodeRunStep); });
    return run;
}

RecordList<Run> decodeRunList(const base::Json& json) { return decodeEach<Run>(json, decodeRun); }

}  // namespace vexo::clockwork
