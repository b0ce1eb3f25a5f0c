#pragma once

// A plain JSON value as MCP tool arguments and schemas are written: null, a flag, a number (held
// as a double), a text, an array or an object (a map from text to value). Immutable once built;
// copies share their arrays and objects. Any thread.
//
// "bool", "double" and "int" are C++ keywords, so the typed reads are asBool, asDouble, asInt ...

#include "Kit/Coding.h"
#include "Kit/Export.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vexo {

class VEXO_EXPORT JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;

    enum class Kind { null, boolean, number, string, array, object };

    JSONValue() noexcept = default;  // null
    JSONValue(std::nullptr_t) noexcept {}
    JSONValue(bool value) noexcept : value_(value) {}
    // Integers are held as doubles.
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    JSONValue(T value) noexcept : value_(static_cast<double>(value)) {}
    JSONValue(double value) noexcept : value_(value) {}
    JSONValue(std::string value) : value_(std::move(value)) {}
    JSONValue(std::string_view value) : value_(std::string(value)) {}
    JSONValue(const char* value) : value_(std::string(value)) {}
    JSONValue(char value) : value_(std::string(1, value)) {}
    JSONValue(Array value);
    JSONValue(Object value);

    // JSONValue::array({1, "two", nullptr}); JSONValue::object({{"type", "object"}}).
    static JSONValue array(std::initializer_list<JSONValue> elements = {});
    static JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> members = {});

    Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }

    // The member `key` of an object that has it; nothing otherwise, also for every other kind.
    std::optional<JSONValue> operator[](std::string_view key) const;

    // Typed reads: a value only for the matching kind (a number is not a text, a text is not a
    // number, neither is a flag), except asInt, which also reads a text of decimal digits.
    std::optional<std::string> asString() const;
    std::optional<double> asDouble() const;
    // A number that is whole and in the range of 64-bit integers, or a text of an optional sign
    // and decimal digits that fits.
    std::optional<std::int64_t> asInt() const;
    std::optional<bool> asBool() const;
    const Array* asArray() const noexcept;
    const Object* asObject() const noexcept;

    // Same kind and equal payloads; numbers compare as doubles (0 equals -0, NaN equals nothing).
    friend VEXO_EXPORT bool operator==(const JSONValue& a, const JSONValue& b);

private:
    using Storage = std::variant<std::monostate, bool, double, std::string, std::shared_ptr<const Array>,
                                 std::shared_ptr<const Object>>;
    Storage value_;
};

// Reads any JSON value: a text, an object, a flag, a number that fits a double, an array, or null.
VEXO_EXPORT void fromJSON(const base::Json& json, JSONValue& out);
// Numbers that are whole and below 10^15 in magnitude are written as integers; a number that is
// not finite cannot be written (EncodingError).
VEXO_EXPORT base::Json toJSON(const JSONValue& value);

}  // namespace vexo

template <>
struct std::hash<vexo::JSONValue> {
    VEXO_EXPORT std::size_t operator()(const vexo::JSONValue& value) const noexcept;
};
