// Reading and writing the rooms' JSON through the base library's parser and writer.

#include "JSON.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <cmath>
#include <limits>

namespace chambers {

namespace {

// Converts between the base library's JSON tree and the rooms' own value, and gives typed access
// to that value. parse and write go through the recursive pair fromBase and toBase, one call per
// nested element. Numbers become doubles on the way in, so integers beyond 2^53 may be rounded:
// 9007199254740993 is held as 9007199254740992. The accessors answer with nothing for the wrong
// case instead of throwing, which lets callers chain them over unchecked input.
JSON fromBase(const vexo::base::Json& json) {
    using vexo::base::JsonKind;
    switch (json.kind()) {
        case JsonKind::null: return {};
        case JsonKind::boolean: return *json.asBool();
        case JsonKind::integer:
            // The signed form is tried first; the unsigned one is for integers too large for it,
            // from 2^63 upwards.
            if (auto value = json.asInt64()) return static_cast<double>(*value);
            return static_cast<double>(*json.asUInt64());
        case JsonKind::floating: return *json.asDouble();
        case JsonKind::string: return *json.asString();
        case JsonKind::array: {
            JSON::Array array;
            array.reserve(json.asArray()->size());
            for (const auto& element : *json.asArray()) array.push_back(fromBase(element));
            return array;
        }
        case JsonKind::object: {
            JSON::Object object;
            // A key given twice keeps its last value.
            for (const auto& member : *json.asObject()) object.insert_or_assign(member.key, fromBase(member.value));
            return object;
        }
    }
    return {};
}

// Each typed view is tried in turn and at most one matches; null matches none of them and reaches
// the last line.
vexo::base::Json toBase(const JSON& json) {
    if (auto flag = json.boolean()) return *flag;
    if (auto number = json.number()) {
        // Whole numbers go out without a fraction, as the room's own messages write them.
        double whole = 0;
        // 3.0 goes out as 3, while 0.5 stays a double. The range test comes before the cast, and
        // also keeps out infinity, whose fractional part is 0.
        if (std::modf(*number, &whole) == 0 && std::fabs(*number) < 9007199254740992.0)
            return static_cast<std::int64_t>(*number);
        return *number;
    }
    if (const auto* text = json.string()) return *text;
    if (const auto* array = json.array()) {
        vexo::base::JsonArray out;
        out.reserve(array->size());
        for (const auto& element : *array) out.push_back(toBase(element));
        return out;
    }
    if (const auto* object = json.object()) {
        vexo::base::JsonObject out;
        out.reserve(object->size());
        for (const auto& [key, value] : *object) out.push_back({key, toBase(value)});
        return out;
    }
    return nullptr;
}

}  // namespace

JSON JSON::parse(std::string_view text) { return fromBase(vexo::base::parseJson(text)); }

std::string JSON::write() const {
    vexo::base::JsonWriteOptions options;
    options.slash = vexo::base::JsonSlash::plain;
    // Not finite numbers cannot be written; they go as null.
    auto text = vexo::base::writeJson(toBase(*this), options);
    // When the writer gives no text, the whole result is "null", not just the member that could
    // not be written.
    return text ? *text : "null";
}

std::optional<bool> JSON::boolean() const {
    if (const auto* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> JSON::number() const {
    if (const auto* value = std::get_if<double>(&value_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> JSON::integer() const {
    std::optional<double> value = number();
    double whole = 0;
    // The comparison is negated so that NaN, which is not less than anything, is refused as well.
    // 2.0 gives 2, while 2.5 and 9007199254740992 give nothing.
    if (!value || !(std::fabs(*value) < 9007199254740992.0) || std::modf(*value, &whole) != 0) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

const std::string* JSON::string() const { return std::get_if<std::string>(&value_); }

// The pointer leads into the shared payload, so it is good only while some JSON value still holds
// that payload.
const JSON::Array* JSON::array() const {
    const auto* value = std::get_if<std::shared_ptr<const Array>>(&value_);
    return value ? value->get() : nullptr;
}

const JSON::Object* JSON::object() const {
    const auto* value = std::get_if<std::shared_ptr<const Object>>(&value_);
    return value ? value->get() : nullptr;
}

const JSON* JSON::operator[](std::string_view key) const {
    const Object* members = object();
    if (!members) return nullptr;
    auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

JSON JSON::setting(std::string_view key, JSON value) const {
    const Object* members = object();
    if (!members) return *this;
    // Copies one level: nested arrays and objects stay shared with the original, which is left as
    // it was.
    Object copy = *members;
    copy.insert_or_assign(std::string(key), std::move(value));
    return copy;
}

bool operator==(const JSON& a, const JSON& b) {
    // Equal cases are established first, so the views of b read below cannot be null.
    if (a.value_.index() != b.value_.index()) return false;
    // Arrays and objects are compared by content here, because comparing the variants would
    // compare the shared pointers' addresses.
    if (const auto* array = a.array()) return *array == *b.array();
    if (const auto* object = a.object()) return *object == *b.object();
    return a.value_ == b.value_;
}

}  // namespace chambers
