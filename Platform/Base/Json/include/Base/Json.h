#pragma once

// A JSON value tree that can hold any JSON text exactly as read: null, booleans, integers kept
// apart from floating-point numbers, strings, arrays, and objects that keep their key order and
// duplicate keys. A plain value: copy or move it freely, hand it between threads.
//
// Parsing is in Base/JsonParser.h (and Base/JsonLines.h for JSON lines), writing in
// Base/JsonWriter.h. The engine's and the kit's own JSON types are built on this one.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vexo::base {

class Json;
struct JsonMember;

using JsonArray = std::vector<Json>;
// Members in the order written; a key may occur more than once.
using JsonObject = std::vector<JsonMember>;

enum class JsonKind : std::uint8_t {
    null,
    boolean,
    integer,   // a whole number written without fraction or exponent, -2^63 ... 2^64-1
    floating,  // any other number ("1.0", "1e2", and numbers too large for an integer)
    string,
    array,
    object,
};

class Json {
public:
    // The constructors that build the variant are defined below JsonMember, which it must see
    // complete (some compilers instantiate all its members' special functions on the spot).
    Json() noexcept;  // null
    Json(std::nullptr_t) noexcept;
    Json(bool value) noexcept;
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Json(T value) noexcept;
    Json(double value) noexcept;
    Json(std::string value) noexcept;
    Json(std::string_view value);
    Json(const char* value);
    Json(JsonArray value) noexcept;
    Json(JsonObject value) noexcept;

    // Json::array({1, "two", nullptr}); Json::object({{"id", 7}, {"tags", Json::array({})}}).
    static Json array(std::initializer_list<Json> elements = {});
    static Json object(std::initializer_list<JsonMember> members = {});

    // A number whose text did not fit a 64-bit integer or a double ("18446744073709551616",
    // "1e400"): a floating value (infinite when it overflows) that remembers its text.
    static Json bigNumber(double value, std::string text);

    Json(const Json&);
    Json(Json&&) noexcept;
    Json& operator=(const Json&);
    Json& operator=(Json&&) noexcept;
    ~Json();

    JsonKind kind() const noexcept;
    bool isNull() const noexcept { return kind() == JsonKind::null; }

    // Typed reads: a value only for the matching kind; nothing converts between kinds
    // (the string "5" is no integer, the integer 1 is no boolean, the integer 2 is no double).
    std::optional<bool> asBool() const noexcept;
    std::optional<std::int64_t> asInt64() const noexcept;    // integers from -2^63 to 2^63-1
    std::optional<std::uint64_t> asUInt64() const noexcept;  // integers from 0 to 2^64-1
    std::optional<double> asDouble() const noexcept;         // floating values only
    const std::string* asString() const noexcept;
    std::string* asString() noexcept;
    const JsonArray* asArray() const noexcept;
    JsonArray* asArray() noexcept;
    const JsonObject* asObject() const noexcept;
    JsonObject* asObject() noexcept;

    // The text of a number made by bigNumber (as parsed from out-of-range input); else nothing.
    std::optional<std::string_view> bigNumberText() const noexcept;

    // The first member named `key` of an object; nullptr for a missing key or any other kind.
    const Json* find(std::string_view key) const noexcept;
    Json* find(std::string_view key) noexcept;
    // The text of the first member named `key` when it is a string; else nothing.
    std::optional<std::string> stringAt(std::string_view key) const;

    // Same kind and equal payload. Integers and floating values are different kinds, but numbers
    // compare by their exact value across them, so 3 == 3.0 (and 0 == -0.0; NaN equals nothing).
    // Objects compare member by member in order, keys included.
    friend bool operator==(const Json& a, const Json& b) noexcept;

private:
    struct BigNumber {
        double value;
        std::string text;
    };
    using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double,
                                 std::shared_ptr<const BigNumber>, std::string, JsonArray, JsonObject>;
    Storage value_;
};

struct JsonMember {
    std::string key;
    Json value;

    friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

inline Json::Json() noexcept = default;
inline Json::Json(std::nullptr_t) noexcept {}
inline Json::Json(bool value) noexcept : value_(std::in_place_type<bool>, value) {}

template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
Json::Json(T value) noexcept {
    if constexpr (std::is_signed_v<T>) {
        value_.template emplace<std::int64_t>(value);
    } else if (static_cast<std::uint64_t>(value) <= static_cast<std::uint64_t>(INT64_MAX)) {
        value_.template emplace<std::int64_t>(static_cast<std::int64_t>(value));  // one form per integer
    } else {
        value_.template emplace<std::uint64_t>(value);
    }
}

inline Json::Json(double value) noexcept : value_(std::in_place_type<double>, value) {}
inline Json::Json(std::string value) noexcept : value_(std::in_place_type<std::string>, std::move(value)) {}
inline Json::Json(std::string_view value) : value_(std::in_place_type<std::string>, value) {}
inline Json::Json(const char* value) : value_(std::in_place_type<std::string>, value) {}
inline Json::Json(JsonArray value) noexcept : value_(std::in_place_type<JsonArray>, std::move(value)) {}
inline Json::Json(JsonObject value) noexcept : value_(std::in_place_type<JsonObject>, std::move(value)) {}
inline Json::Json(const Json&) = default;
inline Json::Json(Json&&) noexcept = default;
inline Json& Json::operator=(const Json&) = default;
inline Json& Json::operator=(Json&&) noexcept = default;
inline Json::~Json() = default;

}  // namespace vexo::base
