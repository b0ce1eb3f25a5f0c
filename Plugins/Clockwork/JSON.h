#pragma once

// The automations plug-in's own JSON value, through which the feeds read outside JSON and build
// the items of a trigger's payload. Small and strict: every number is a double, each accessor
// answers only for its own case, a member that is null reads as missing, and writing keeps whole
// numbers below 10^15 free of fractions. A plain value; any thread.

#include "Base/JsonWriter.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexo::base {
class Json;
}

namespace vexo::clockwork {

class JSON {
public:
    using Array = std::vector<JSON>;
    using Object = std::map<std::string, JSON, std::less<>>;

    JSON() = default;  // null
    explicit JSON(bool value) : value_(value) {}
    explicit JSON(double value) : value_(value) {}
    explicit JSON(std::int64_t whole) : value_(static_cast<double>(whole)) {}
    explicit JSON(std::string value) : value_(std::move(value)) {}
    explicit JSON(Array value) : value_(std::move(value)) {}
    explicit JSON(Object value) : value_(std::move(value)) {}

    // One JSON document; throws base::JsonError when it is not one.
    static JSON parse(std::string_view bytes);
    // A tree read by the shared parser, numbers made doubles and repeated keys won by the last.
    static JSON from(const base::Json& json);
    // An object from pairs written in code; an absent value is stored as null, a repeated key's
    // later pair wins.
    static JSON object(std::initializer_list<std::pair<std::string, std::optional<JSON>>> members);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    // The member of an object under the key; null for another case, a missing key or a null member.
    const JSON* operator[](std::string_view key) const;
    const Array* array() const { return std::get_if<Array>(&value_); }
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    std::optional<bool> boolean() const;
    // A number truncated toward zero when that fits a signed 64-bit integer; else nothing.
    std::optional<std::int64_t> integer() const;

    // The value as the shared writer's tree.
    base::Json toJson() const;
    // The value as JSON text; nothing when it holds a number that is not finite.
    std::optional<std::string> text(const base::JsonWriteOptions& options = {}) const;

    friend bool operator==(const JSON& a, const JSON& b);

private:
    std::variant<std::monostate, bool, double, std::string, Array, Object> value_;
};

}  // namespace vexo::clockwork
