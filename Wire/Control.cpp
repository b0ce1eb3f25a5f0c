// The JSON form of Control messages: written field by field (a relayed body is escaped once,
// never copied into a tree) and read strictly by type.

#include "Wire/Control.h"

#include "Base/JsonError.h"

#include <array>
#include <utility>

namespace vexo::wire {

namespace {

// Turns Control messages into JSON text and back. Encoding writes op first and then lets Writer
// append the optional fields that are set, while decoding parses the text into a tree and moves
// the fields out of it by type. Both directions use this one table for op names, so they cannot
// drift apart. A field that is missing or null reads as unset, but one of the wrong type throws
// ControlDecodeError; encoding reports a value it cannot write by returning nothing.
constexpr std::array<std::pair<Control::Op, std::string_view>, 5> opNames{{
    {Control::Op::hello, "hello"},
    {Control::Op::ready, "ready"},
    {Control::Op::tools, "tools"},
    {Control::Op::mcp, "mcp"},
    {Control::Op::mcpReply, "mcp-reply"},
}};

// Appends members to an object that is already open and already has its first member, since each
// key starts with a comma. It keeps a reference, so the string must outlive it.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void key(std::string_view name) {
        out_ += ',';
        base::appendJsonString(out_, name);
        out_ += ':';
    }
    // The overloads are chosen by the optional's type. An unset value writes nothing at all, not a
    // null.
    void field(std::string_view name, const std::optional<std::int64_t>& value) {
        if (!value) return;
        key(name);
        out_ += std::to_string(*value);
    }
    void field(std::string_view name, const std::optional<std::string>& value) {
        if (!value) return;
        key(name);
        base::appendJsonString(out_, *value);
    }
    void field(std::string_view name, const std::optional<bool>& value) {
        if (!value) return;
        key(name);
        out_ += *value ? "true" : "false";
    }
    // Returns false when the value cannot be written. The key and perhaps part of the value are in
    // the output by then, so the caller must drop the whole text. An unset value counts as
    // success.
    bool field(std::string_view name, const std::optional<JSON>& value) {
        if (!value) return true;
        key(name);
        return value->appendTo(out_);
    }

private:
    std::string& out_;
};

// The member, or nothing when it is missing or null.
JSON* member(JSON::Object& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || found->second.isNull()) return nullptr;
    return &found->second;
}

// Missing and null give nothing, but a value that is present and no integer throws, so a bad field
// is not mistaken for an absent one.
std::optional<std::int64_t> integer(JSON::Object& object, std::string_view key) {
    JSON* value = member(object, key);
    if (!value) return std::nullopt;
    auto number = value->asInt();
    if (!number) throw ControlDecodeError(std::string(key) + " must be an integer");
    return number;
}

std::optional<std::string> text(JSON::Object& object, std::string_view key) {
    JSON* value = member(object, key);
    if (!value) return std::nullopt;
    std::string* string = value->asString();
    if (!string) throw ControlDecodeError(std::string(key) + " must be a string");
    // Moving avoids copying a large body, but it empties the string in the tree, so each key may
    // be read only once.
    return std::move(*string);
}

}  // namespace

std::string_view toString(Control::Op op) {
    for (const auto& [value, name] : opNames)
        if (value == op) return name;
    // Reached only by an op without a row in opNames. A new op needs its row there, or it goes out
    // as hello.
    return "hello";
}

// The match is exact: "mcp-reply" is found, "mcpReply" is not.
std::optional<Control::Op> controlOpFromString(std::string_view raw) {
    for (const auto& [value, name] : opNames)
        if (name == raw) return value;
    return std::nullopt;
}

std::optional<std::string> Control::encode() const {
    std::string out = "{\"op\":";
    // The body can far outweigh the rest, so its size is reserved up front with 128 bytes over for
    // the other members. This is only a hint; escapes may still make the string grow.
    if (body) out.reserve(out.size() + body->size() + 128);
    base::appendJsonString(out, toString(op));
    Writer writer(out);
    writer.field("protocol", protocol);
    writer.field("pid", pid);
    writer.field("binary", binary);
    writer.field("core", core);
    writer.field("mcpPort", mcpPort);
    if (!writer.field("initialize", initialize)) return std::nullopt;
    // The writer takes a JSON value, so the array is copied into one here, unlike the body, which
    // is appended directly.
    if (tools && !writer.field("tools", std::optional<JSON>(JSON(*tools)))) return std::nullopt;
    writer.field("id", id);
    writer.field("session", session);
    writer.field("body", body);
    writer.field("status", status);
    writer.field("queued", queued);
    out += '}';
    return out;
}

Control Control::decode(std::string_view line, std::size_t slack) {
    JSON value;
    try {
        value = JSON::decode(line, slack);
    } catch (const base::JsonError& error) {
        // Parse errors are rethrown as ControlDecodeError, so callers meet one error type for bad
        // syntax and bad fields alike.
        throw ControlDecodeError(error.what());
    }
    JSON::Object* object = value.asObject();
    if (!object) throw ControlDecodeError("a control message must be a JSON object");
    // An op that is missing, null, not a string or not in the table ends in the same error below,
    // before any other field is read.
    JSON* opValue = member(*object, "op");
    const std::string* opText = opValue ? opValue->asString() : nullptr;
    auto op = opText ? controlOpFromString(*opText) : std::nullopt;
    if (!op) throw ControlDecodeError("unknown or missing op");

    Control message;
    message.op = *op;
    message.protocol = integer(*object, "protocol");
    message.pid = integer(*object, "pid");
    message.binary = text(*object, "binary");
    message.core = text(*object, "core");
    message.mcpPort = integer(*object, "mcpPort");
    // Any JSON type but null is accepted here and moved over unchecked, whereas tools must be an
    // array.
    if (JSON* initialize = member(*object, "initialize")) message.initialize = std::move(*initialize);
    if (JSON* tools = member(*object, "tools")) {
        JSON::Array* array = tools->asArray();
        if (!array) throw ControlDecodeError("tools must be an array");
        message.tools = std::move(*array);
    }
    message.id = integer(*object, "id");
    message.session = text(*object, "session");
    message.body = text(*object, "body");
    message.status = text(*object, "status");
    if (JSON* queued = member(*object, "queued")) {
        auto flag = queued->asBool();
        if (!flag) throw ControlDecodeError("queued must be a boolean");
        message.queued = flag;
    }
    return message;
}

}  // namespace vexo::wire
