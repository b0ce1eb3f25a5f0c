#pragma once

// JSON coding of the values that cross between plug-ins and the host, in the form of values kept
// through PluginStorage: object keys as the fields are named and in field order, no extra white
// space, "/" escaped, dates as seconds since 2001-01-01T00:00:00Z, bytes as base64 text, optional
// fields left out when absent. A type becomes codable with two functions beside it, found by
// argument-dependent lookup:
//
//     base::Json toJSON(const T& value);              // may throw EncodingError
//     void fromJSON(const base::Json& json, T& out);  // throws DecodingError
//
// The functions below cover the plain types; records build on JSONObjectWriter and decodeField.
// Everything here is pure and may run on any thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "Base/Json.h"

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// Why a JSON value could not be read as the type asked for.
class VEXO_EXPORT DecodingError : public std::runtime_error {
public:
    enum class Kind {
        typeMismatch,   // a value of another JSON kind
        valueNotFound,  // null where a value is required
        keyNotFound,    // a required object key is missing
        dataCorrupted,  // the right kind, but not a valid value (or not JSON at all)
    };

    DecodingError(Kind kind, std::string debugDescription);
    ~DecodingError() override;

    Kind kind() const noexcept { return kind_; }
    const std::string& debugDescription() const noexcept { return debugDescription_; }

    static DecodingError typeMismatch(std::string_view expected);
    static DecodingError valueNotFound(std::string_view expected);
    static DecodingError keyNotFound(std::string_view key);
    static DecodingError dataCorrupted(std::string debugDescription);

private:
    Kind kind_;
    std::string debugDescription_;
};

// Why a value could not be written as JSON (a number that is not finite).
class VEXO_EXPORT EncodingError : public std::runtime_error {
public:
    explicit EncodingError(std::string message);
    ~EncodingError() override;
};

// The order of object keys in written JSON.
enum class JSONKeys {
    asDeclared,  // as each value writes them (field order)
    sorted,      // ascending
};

// Plain types.
VEXO_EXPORT base::Json toJSON(bool value);
VEXO_EXPORT base::Json toJSON(double value);
VEXO_EXPORT base::Json toJSON(const std::string& value);
VEXO_EXPORT base::Json toJSON(Date value);
VEXO_EXPORT base::Json toJSON(const Data& value);
VEXO_EXPORT base::Json toJSON(const UUID& value);
VEXO_EXPORT base::Json toJSON(const base::Json& value);
template <std::integral T>
    requires(!std::same_as<T, bool>)
base::Json toJSON(T value) {
    return base::Json(value);
}

VEXO_EXPORT void fromJSON(const base::Json& json, bool& out);
VEXO_EXPORT void fromJSON(const base::Json& json, double& out);
VEXO_EXPORT void fromJSON(const base::Json& json, std::string& out);
VEXO_EXPORT void fromJSON(const base::Json& json, Date& out);
VEXO_EXPORT void fromJSON(const base::Json& json, Data& out);
VEXO_EXPORT void fromJSON(const base::Json& json, UUID& out);
VEXO_EXPORT void fromJSON(const base::Json& json, base::Json& out);
VEXO_EXPORT void fromJSON(const base::Json& json, std::int64_t& out);
VEXO_EXPORT void fromJSON(const base::Json& json, std::int32_t& out);

// Containers: lists as arrays, maps as objects, an absent optional as null.
template <class T>
base::Json toJSON(const std::vector<T>& values);
template <class T>
base::Json toJSON(const std::map<std::string, T>& values);
template <class T>
base::Json toJSON(const std::optional<T>& value);
template <class T>
void fromJSON(const base::Json& json, std::vector<T>& out);
template <class T>
void fromJSON(const base::Json& json, std::map<std::string, T>& out);
template <class T>
void fromJSON(const base::Json& json, std::optional<T>& out);

template <class T>
concept JSONEncodable = requires(const T& value) {
    { toJSON(value) } -> std::convertible_to<base::Json>;
};
template <class T>
concept JSONDecodable = std::default_initializable<T> && requires(const base::Json& json, T& out) {
    fromJSON(json, out);
};

// The value decoded as T.
template <JSONDecodable T>
T decodeValue(const base::Json& json) {
    T out{};
    fromJSON(json, out);
    return out;
}

// Builds a record's JSON object field by field, in the order written.
class VEXO_EXPORT JSONObjectWriter {
public:
    template <JSONEncodable T>
    JSONObjectWriter& field(std::string_view key, const T& value) {
        members_.push_back({std::string(key), toJSON(value)});
        return *this;
    }
    // Left out when absent.
    template <JSONEncodable T>
    JSONObjectWriter& optionalField(std::string_view key, const std::optional<T>& value) {
        if (value) members_.push_back({std::string(key), toJSON(*value)});
        return *this;
    }
    base::Json finish() { return base::Json(std::move(members_)); }

private:
    base::JsonObject members_;
};

// The object's member `key` decoded as T: keyNotFound when it is missing, valueNotFound when it is
// null, typeMismatch when `object` is not an object.
VEXO_EXPORT const base::Json& requireMember(const base::Json& object, std::string_view key);
template <JSONDecodable T>
T decodeField(const base::Json& object, std::string_view key) {
    const base::Json& member = requireMember(object, key);
    if (member.isNull()) throw DecodingError::valueNotFound(key);
    return decodeValue<T>(member);
}
// Nothing when the member is missing or null; a member of the wrong kind still fails.
VEXO_EXPORT const base::Json* optionalMember(const base::Json& object, std::string_view key);
template <JSONDecodable T>
std::optional<T> decodeOptionalField(const base::Json& object, std::string_view key) {
    const base::Json* member = optionalMember(object, key);
    if (!member || member->isNull()) return std::nullopt;
    return decodeValue<T>(*member);
}

// Whole documents as bytes.
VEXO_EXPORT Data writeJSONBytes(const base::Json& json, JSONKeys keys = JSONKeys::asDeclared);
VEXO_EXPORT base::Json readJSONBytes(std::span<const std::uint8_t> bytes);  // dataCorrupted when not JSON

template <JSONEncodable T>
Data encodeJSON(const T& value, JSONKeys keys = JSONKeys::asDeclared) {
    return writeJSONBytes(toJSON(value), keys);
}
template <JSONDecodable T>
T decodeJSON(std::span<const std::uint8_t> bytes) {
    return decodeValue<T>(readJSONBytes(bytes));
}

// Closed sets of names: each enumeration with raw texts has `std::string_view toString(E)` beside
// it and specialises `fromString<E>`, which gives nothing for any text that is not exactly a raw
// text. Those that travel as JSON are written as their raw text.
template <class E>
std::optional<E> fromString(std::string_view text);

template <class E>
base::Json rawTextToJSON(E value) {
    return base::Json(toString(value));
}
template <class E>
void rawTextFromJSON(const base::Json& json, E& out) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a string");
    std::optional<E> value = fromString<E>(*text);
    if (!value) throw DecodingError::dataCorrupted("cannot initialize from invalid value " + *text);
    out = *value;
}

// The member templates.

template <class T>
base::Json toJSON(const std::vector<T>& values) {
    base::JsonArray array;
    array.reserve(values.size());
    for (const T& value : values) array.push_back(toJSON(value));
    return base::Json(std::move(array));
}

template <class T>
base::Json toJSON(const std::map<std::string, T>& values) {
    base::JsonObject object;
    object.reserve(values.size());
    for (const auto& [key, value] : values) object.push_back({key, toJSON(value)});
    return base::Json(std::move(object));
}

template <class T>
base::Json toJSON(const std::optional<T>& value) {
    return value ? toJSON(*value) : base::Json();
}

template <class T>
void fromJSON(const base::Json& json, std::vector<T>& out) {
    const base::JsonArray* array = json.asArray();
    if (!array) throw DecodingError::typeMismatch("an array");
    std::vector<T> values;
    values.reserve(array->size());
    for (const base::Json& element : *array) {
        if (element.isNull()) throw DecodingError::valueNotFound("an array element");
        values.push_back(decodeValue<T>(element));
    }
    out = std::move(values);
}

template <class T>
void fromJSON(const base::Json& json, std::map<std::string, T>& out) {
    const base::JsonObject* object = json.asObject();
    if (!object) throw DecodingError::typeMismatch("an object");
    std::map<std::string, T> values;
    for (const base::JsonMember& member : *object) {
        if (member.value.isNull()) throw DecodingError::valueNotFound(member.key);
        values.insert_or_assign(member.key, decodeValue<T>(member.value));
    }
    out = std::move(values);
}

template <class T>
void fromJSON(const base::Json& json, std::optional<T>& out) {
    if (json.isNull()) {
        out.reset();
        return;
    }
    out = decodeValue<T>(json);
}

}  // namespace vexo
