// The plug-in's JSON value: reading it from text, its accessors, writing and equality.

#include "JSON.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"

#include <cmath>

namespace vexo::clockwork {

// Converts between JSON text and a small value type, with the shared parser and writer doing the
// work on the text itself. Reading parses the bytes into the shared tree and copies that
// recursively into this type; writing rebuilds a shared tree and hands it to the writer. Numbers
// are doubles in between, so integers beyond 2^53 can lose their last digits on the way. The
// accessors return nothing on a mismatch instead of throwing, so lookups in outside data need a
// check at each step.
JSON JSON::parse(std::string_view bytes) { return from(base::parseJson(bytes)); }

JSON JSON::from(const base::Json& json) {
    switch (json.kind()) {
    case base::JsonKind::null: return JSON();
    case base::JsonKind::boolean: return JSON(*json.asBool());
    case base::JsonKind::integer:
        // Signed is tried first; an integer too large for it is read as unsigned. Either way the
        // double may round: 9007199254740993 becomes 9007199254740992.
        if (std::optional<std::int64_t> value = json.asInt64()) return JSON(static_cast<double>(*value));
        return JSON(static_cast<double>(json.asUInt64().value_or(0)));
    case base::JsonKind::floating: return JSON(json.asDouble().value_or(0));
    case base::JsonKind::string: return JSON(*json.asString());
    case base::JsonKind::array: {
        Array elements;
        elements.reserve(json.asArray()->size());
        for (const base::Json& element : *json.asArray()) elements.push_back(from(element));
        return JSON(std::move(elements));
    }
    case base::JsonKind::object: {
        Object members;
        // insert_or_assign lets a repeated key's last value win, where emplace would keep the
        // first.
        for (const base::JsonMember& member : *json.asObject()) members.insert_or_assign(member.key, from(member.value));
        return JSON(std::move(members));
    }
    }
    return JSON();
}

JSON JSON::object(std::initializer_list<std::pair<std::string, std::optional<JSON>>> members) {
    Object object;
    for (const auto& [key, value] : members) object.insert_or_assign(key, value.value_or(JSON()));
    return JSON(std::move(object));
}

// The pointer leads into this object's own map, so it must not be used once the object is changed
// or destroyed.
const JSON* JSON::operator[](std::string_view key) const {
    const Object* object = std::get_if<Object>(&value_);
    if (!object) return nullptr;
    auto found = object->find(key);
    if (found == object->end() || found->second.isNull()) return nullptr;
    return &found->second;
}

std::optional<bool> JSON::boolean() const {
    if (const bool* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> JSON::integer() const {
    const double* value = std::get_if<double>(&value_);
    // Infinity and NaN are turned away before the range test, because NaN would pass both of its
    // comparisons and reach the cast.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // Truncation comes first, so 2.9 gives 2 and -0.9 gives 0.
    double truncated = std::trunc(*value);
    // 2^63 itself does not fit; every double below it that is whole does.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(truncated);
}

base::Json JSON::toJson() const {
    return std::visit(
        [](const auto& value) -> base::Json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return base::Json();
            } else if constexpr (std::is_same_v<T, bool>) {
                return base::Json(value);
            } else if constexpr (std::is_same_v<T, double>) {
                // Whole values go out as integers, so 3.0 is written as 3. The limit of 10^15 lies
                // below 2^53, where doubles still hold each whole number exactly, and it keeps the
                // cast in range. A value that is not finite stays a double, for which text() then
                // returns nothing.
                if (std::isfinite(value) && value == std::nearbyint(value) && std::fabs(value) < 1e15)
                    return base::Json(static_cast<std::int64_t>(value));
                return base::Json(value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return base::Json(value);
            } else if constexpr (std::is_same_v<T, Array>) {
                base::JsonArray elements;
                elements.reserve(value.size());
                for (const JSON& element : value) elements.push_back(element.toJson());
                return base::Json(std::move(elements));
            } else {
                base::JsonObject members;
                members.reserve(value.size());
                for (const auto& [key, member] : value) members.push_back({key, member.toJson()});
                return base::Json(std::move(members));
            }
        },
        value_);
}

std::optional<std::string> JSON::text(const base::JsonWriteOptions& options) const {
    return base::writeJson(toJson(), options);
}

// Both the case and the content must match: true differs from 1.0, and a value holding NaN is not
// equal to itself.
bool operator==(const JSON& a, const JSON& b) { return a.value_ == b.value_; }

}  // namespace vexo::clockwork
