// Decoding one transcript line into a `Line`: tolerant records keep what fits, strict records
// fail whole and leave their tolerant holder absent.

#include "Line.h"

#include "Base/Json.h"

#include <charconv>
#include <cmath>

namespace vexo::dossier {
namespace {

// The value of `key` unless it is missing or null.
base::Json* lineMember(base::Json& object, std::string_view key) {
    // Hands back a pointer into `object`, not a copy, so that callers can move a string out of it.
    base::Json* value = object.find(key);
    return value == nullptr || value->isNull() ? nullptr : value;
}

// Tolerant: a value of another type reads as absent. The text is moved out of the JSON, so each
// key can be read only once.
std::optional<std::string> lineText(base::Json& object, std::string_view key) {
    base::Json* value = lineMember(object, key);
    if (value == nullptr || value->asString() == nullptr) return std::nullopt;
    return std::move(*value->asString());
}

std::optional<bool> lineFlag(base::Json& object, std::string_view key) {
    base::Json* value = lineMember(object, key);
    return value == nullptr ? std::nullopt : value->asBool();
}

// A JSON number with a whole value that fits 64 bits: 12 and 12.0, not 12.5, "12" or true.
std::optional<std::int64_t> lineWholeNumber(const base::Json& value) {
    // Integers are tried first because a detour through double would round large ones; beyond 2^53
    // not every whole number has a double of its own.
    if (auto whole = value.asInt64()) return whole;
    if (auto number = value.asDouble()) {
        // 2^63 itself is out of range, so compare against it as a double.
        if (std::isfinite(*number) && std::trunc(*number) == *number && *number >= -9223372036854775808.0 &&
            *number < 9223372036854775808.0) {
            // The conditions above make this cast defined. The lower bound, -2^63, is itself a
            // valid result and is included; infinities and NaN were refused first.
            return static_cast<std::int64_t>(*number);
        }
    }
    return std::nullopt;
}

// The unsigned attempt catches whole numbers from 2^63 up to 2^64 - 1, which do not fit the signed
// type.
std::optional<double> lineAnyNumber(const base::Json& value) {
    if (auto whole = value.asInt64()) return static_cast<double>(*whole);
    if (auto whole = value.asUInt64()) return static_cast<double>(*whole);
    return value.asDouble();
}

// Turns a text or a number into one textual form, so an id written as 12, 12.0 or "12" compares
// equal. 12.5 becomes "12.5"; other kinds of value are absent.
std::optional<Scalar> lineScalar(base::Json* value) {
    if (value == nullptr) return std::nullopt;
    if (std::string* text = value->asString()) return Scalar{std::move(*text)};
    if (auto whole = lineWholeNumber(*value)) return Scalar{std::to_string(*whole)};
    if (auto number = lineAnyNumber(*value)) {
        char buffer[64];
        // Writes the shortest text that reads back as the same double, without regard to the
        // locale; 64 bytes are ample for that.
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *number);
        if (error == std::errc()) return Scalar{std::string(buffer, end)};
    }
    return std::nullopt;
}

// Strict members: missing or null is absent, anything else of the wrong type fails the record.
bool strictText(base::Json& object, std::string_view key, std::optional<std::string>& out) {
    // The return value says whether the record may go on, not whether a text was found: a missing
    // key returns true and leaves `out` as it was.
    base::Json* value = lineMember(object, key);
    if (value == nullptr) return true;
    if (value->asString() == nullptr) return false;
    out = std::move(*value->asString());
    return true;
}

bool strictWhole(base::Json& object, std::string_view key, std::optional<std::int64_t>& out) {
    base::Json* value = lineMember(object, key);
    if (value == nullptr) return true;
    // A value that is not whole leaves `out` empty, which is also the failure reported to the
    // caller.
    out = lineWholeNumber(*value);
    return out.has_value();
}

// All four counts stand or fall together: with input_tokens 10 and output_tokens "5" there is no
// usage at all, rather than one that would add up too low.
std::optional<Line::Usage> decodeUsage(base::Json* value) {
    if (value == nullptr || value->asObject() == nullptr) return std::nullopt;
    Line::Usage usage;
    if (!strictWhole(*value, "input_tokens", usage.input_tokens) ||
        !strictWhole(*value, "cache_creation_input_tokens", usage.cache_creation_input_tokens) ||
        !strictWhole(*value, "cache_read_input_tokens", usage.cache_read_input_tokens) ||
        !strictWhole(*value, "output_tokens", usage.output_tokens)) {
        return std::nullopt;
    }
    return usage;
}

// One element that is not an object, or has a member of the wrong type, drops the whole list. An
// empty array gives an empty list, which differs from an absent one.
std::optional<std::vector<Line::Todo>> decodeTodos(base::Json* value) {
    if (value == nullptr || value->asArray() == nullptr) return std::nullopt;
    std::vector<Line::Todo> todos;
    for (base::Json& element : *value->asArray()) {
        if (element.asObject() == nullptr) return std::nullopt;
        Line::Todo todo;
        if (!strictText(element, "content", todo.content) || !strictText(element, "status", todo.status)) {
            return std::nullopt;
        }
        todos.push_back(std::move(todo));
    }
    return todos;
}

// Strict as well, so a source is never handed on with a mistyped member silently missing; members
// that are simply not there stay absent.
std::optional<Line::ImageSource> decodeImageSource(base::Json* value) {
    if (value == nullptr || value->asObject() == nullptr) return std::nullopt;
    Line::ImageSource source;
    if (!strictText(*value, "type", source.type) || !strictText(*value, "media_type", source.media_type) ||
        !strictText(*value, "data", source.data)) {
        return std::nullopt;
    }
    return source;
}

// Has three outcomes: absent when there is no value, a result with text for a string or a list of
// parts, and a result without text for any other shape. Parts with texts "a", none and "b" give
// "a\nb"; an empty list gives an empty text.
std::optional<Line::ResultContent> decodeResultContent(base::Json* value) {
    if (value == nullptr) return std::nullopt;
    Line::ResultContent result;
    if (std::string* text = value->asString()) {
        result.text = std::move(*text);
        return result;
    }
    base::JsonArray* parts = value->asArray();
    if (parts == nullptr) return result;
    std::string joined;
    // A flag rather than a test for an empty `joined`: when the first part is an empty text, the
    // newline after it is still written.
    bool first = true;
    for (base::Json& part : *parts) {
        std::optional<std::string> text;
        // A malformed part discards what was joined so far, because `result.text` is set only
        // after the loop.
        if (part.asObject() == nullptr || !strictText(part, "text", text)) return result;
        if (!text) continue;
        if (!first) joined += '\n';
        joined += *text;
        first = false;
    }
    result.text = std::move(joined);
    return result;
}

std::optional<Line::Input> decodeInput(base::Json* value) {
    if (value == nullptr || value->asObject() == nullptr) return std::nullopt;
    Line::Input input;
    input.file_path = lineText(*value, "file_path");
    input.notebook_path = lineText(*value, "notebook_path");
    input.command = lineText(*value, "command");
    input.subject = lineText(*value, "subject");
    input.taskId = lineScalar(lineMember(*value, "taskId"));
    input.status = lineText(*value, "status");
    input.todos = decodeTodos(lineMember(*value, "todos"));
    return input;
}

// Always yields a block; members that do not fit are absent in it. The caller has already made
// sure that the element is an object.
Line::Block decodeBlock(base::Json& object) {
    Line::Block block;
    block.type = lineText(object, "type");
    block.text = lineText(object, "text");
    block.name = lineText(object, "name");
    block.id = lineText(object, "id");
    block.input = decodeInput(lineMember(object, "input"));
    block.content = decodeResultContent(lineMember(object, "content"));
    block.tool_use_id = lineText(object, "tool_use_id");
    block.source = decodeImageSource(lineMember(object, "source"));
    return block;
}

std::optional<Line::Content> decodeContent(base::Json* value) {
    if (value == nullptr) return std::nullopt;
    if (std::string* text = value->asString()) return Line::Content(std::move(*text));
    base::JsonArray* elements = value->asArray();
    if (elements == nullptr) return std::nullopt;
    // Checked in a pass of its own, so decoding starts only once every element is known to be an
    // object. A single stray string or number makes the whole content absent.
    for (const base::Json& element : *elements) {
        if (element.asObject() == nullptr) return std::nullopt;
    }
    std::vector<Line::Block> blocks;
    blocks.reserve(elements->size());
    for (base::Json& element : *elements) blocks.push_back(decodeBlock(element));
    return Line::Content(std::move(blocks));
}

// A strict failure stops at its own member: a message with a bad usage still keeps its id, model
// and content.
std::optional<Line::Message> decodeMessage(base::Json* value) {
    if (value == nullptr || value->asObject() == nullptr) return std::nullopt;
    Line::Message message;
    message.id = lineText(*value, "id");
    message.model = lineText(*value, "model");
    message.usage = decodeUsage(lineMember(*value, "usage"));
    message.content = decodeContent(lineMember(*value, "content"));
    return message;
}

}  // namespace

// Fails only when the value is not an object; an empty object gives a line with nothing set. Texts
// are moved out of `json` along the way, so the caller must not rely on its contents afterwards.
std::optional<Line> Line::decode(base::Json& json) {
    if (json.asObject() == nullptr) return std::nullopt;
    Line line;
    line.type = lineText(json, "type");
    line.uuid = lineText(json, "uuid");
    line.timestamp = lineText(json, "timestamp");
    line.version = lineText(json, "version");
    line.gitBranch = lineText(json, "gitBranch");
    line.cwd = lineText(json, "cwd");
    line.isSidechain = lineFlag(json, "isSidechain");
    line.isMeta = lineFlag(json, "isMeta");
    line.isCompactSummary = lineFlag(json, "isCompactSummary");
    line.permissionMode = lineText(json, "permissionMode");
    line.prUrl = lineText(json, "prUrl");
    line.prRepository = lineText(json, "prRepository");
    line.prNumber = lineScalar(lineMember(json, "prNumber"));
    // The cost may be a fraction, so any number is taken. The line counts that follow must be
    // whole: 12.0 is read as 12, and 12.5 is dropped.
    if (base::Json* cost = lineMember(json, "totalCostUSD")) line.totalCostUSD = lineAnyNumber(*cost);
    if (base::Json* added = lineMember(json, "totalLinesAdded")) line.totalLinesAdded = lineWholeNumber(*added);
    if (base::Json* removed = lineMember(json, "totalLinesRemoved")) line.totalLinesRemoved = lineWholeNumber(*removed);
    line.message = decodeMessage(lineMember(json, "message"));
    return line;
}

}  // namespace vexo::dossier
