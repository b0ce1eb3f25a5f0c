#pragma once

// The engine's one dynamic JSON value: tool lists, tool arguments, JSON-RPC ids and parameters,
// the application's initialize result, and the small answers the engine builds itself. A plain
// value (copy, move, hand between threads). A number keeps the form it was read or made in: an
// integer (any 64-bit one, signed or not) stays exact, a floating value is a double, so a
// JSON-RPC id goes back out as it came in.
//
// Decoding uses the base library's parser, writing its writer's pieces: compact, "/" escaped by
// default, integers as they are, whole doubles below 10^15 without a fraction (negative zero
// as "-0").

#include "Base/JsonWriter.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vexo::base {
class Json;
}

namespace vexo::wire {

class JSON {
public:
    using Array = std::vector<JSON>;
    using Object = std::map<std::string, JSON, std::less<>>;  // no key order of its own

    enum class Kind { boolean, number, string, array, object, null };

    JSON() noexcept = default;  // null
    JSON(std::nullptr_t) noexcept {}
    JSON(bool value) noexcept : value_(std::in_place_type<bool>, value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JSON(T value) noexcept {
        if constexpr (std::is_signed_v<T>) {
            value_.template emplace<std::int64_t>(value);
        } else if (static_cast<std::uint64_t>(value) <= static_cast<std::uint64_t>(INT64_MAX)) {
            value_.template emplace<std::int64_t>(static_cast<std::int64_t>(value));  // one form per integer
        } else {
            value_.template emplace<std::uint64_t>(value);
        }
    }
    JSON(double value) noexcept : value_(std::in_place_type<double>, value) {}
    JSON(std::string value) noexcept : value_(std::in_place_type<std::string>, std::move(value)) {}
    JSON(std::string_view value) : value_(std::in_place_type<std::string>, value) {}
    JSON(const char* value) : value_(std::in_place_type<std::string>, value) {}
    JSON(Array value) noexcept : value_(std::in_place_type<Array>, std::move(value)) {}
    JSON(Object value) noexcept : value_(std::in_place_type<Object>, std::move(value)) {}

    // JSON::array({1, "two", nullptr}); JSON::object({{"id", 7}, {"id", 8}}) keeps the later 8.
    static JSON array(std::initializer_list<JSON> elements = {});
    static JSON object(std::initializer_list<std::pair<std::string, JSON>> members = {});

    // Decodes one JSON text; throws base::JsonError when it is not JSON. A key that occurs twice
    // keeps its later value. `slack` is how many readable bytes follow `bytes` in memory (with
    // base::kJsonPadding or more the text is parsed where it lies, without a copy).
    static JSON decode(std::string_view bytes, std::size_t slack = 0);
    // The same from an already parsed base tree (its strings are moved, not copied).
    static JSON fromBase(base::Json&& value);
    // A number that is written back exactly as `text` ("-0", "1.50", "1e2"); `text` must be one
    // well-formed JSON number and `value` its nearest double.
    static JSON number(double value, std::string text);

    Kind kind() const noexcept;
    bool isNull() const noexcept { return kind() == Kind::null; }

    // The member of an object; nullptr for a missing key and for every other kind.
    const JSON* operator[](std::string_view key) const noexcept;

    // Typed reads: a value only for the matching kind, never converted between kinds.
    std::optional<bool> asBool() const noexcept;
    // Any number, as the nearest double.
    std::optional<double> asDouble() const noexcept;
    // A number held as a 64-bit integer (made from one, or read from digits without a fraction).
    bool isInteger() const noexcept;
    // A number that is whole and within -2^63 (inclusive) to 2^63 (exclusive).
    std::optional<std::int64_t> asInt() const noexcept;
    const std::string* asString() const noexcept;
    std::string* asString() noexcept;
    const Array* asArray() const noexcept;
    Array* asArray() noexcept;
    const Object* asObject() const noexcept;
    Object* asObject() noexcept;

    // Same kind and equal payload; numbers compare by exact value across their forms (7 == 7.0),
    // arrays in order, objects as maps.
    friend bool operator==(const JSON& a, const JSON& b) noexcept;

    // The JSON text: compact, keys in byte order, "/" escaped. A non-finite number anywhere
    // makes the whole text "null".
    std::string data() const;
    // The JSON text with the writer's options (layout and key order are compact and sorted here);
    // nothing when a number is not finite.
    std::optional<std::string> write(base::JsonSlash slash = base::JsonSlash::escaped) const;
    // Appends the text; on failure returns false and leaves `out` as it was.
    bool appendTo(std::string& out, base::JsonSlash slash = base::JsonSlash::escaped) const;

    // Appends the text of a number (only for the number kind).
    bool appendNumber(std::string& out) const;

private:
    // The first six alternatives in the order of Kind; integers are numbers too.
    struct NumberText {
        double value;
        std::string text;
        bool operator==(const NumberText& other) const { return value == other.value; }
    };
    std::variant<bool, double, std::string, Array, Object, std::monostate, std::int64_t, std::uint64_t, NumberText>
        value_{std::monostate{}};
};

}  // namespace vexo::wire
