#pragma once

// The rooms' own JSON value: room messages and canvas records are read member by member, and a
// record is rewritten with one member changed and every other member kept. Every number is a
// double; objects are unordered maps. Arrays and objects are shared and never changed in place,
// so copying a record is cheap. A plain value, any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace chambers {

class JSON {
public:
    using Array = std::vector<JSON>;
    using Object = std::map<std::string, JSON, std::less<>>;

    JSON() = default;  // null
    JSON(std::nullptr_t) {}
    JSON(bool value) : value_(value) {}
    JSON(double value) : value_(value) {}
    JSON(int value) : value_(static_cast<double>(value)) {}
    JSON(std::string value) : value_(std::move(value)) {}
    JSON(const char* value) : value_(std::string(value)) {}
    JSON(Array value) : value_(std::make_shared<const Array>(std::move(value))) {}
    JSON(Object value) : value_(std::make_shared<const Object>(std::move(value))) {}

    // One JSON text (at most 1024 levels deep); throws base::JsonError when it is not JSON.
    static JSON parse(std::string_view text);
    std::string write() const;

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    // Typed views: a value only for the matching case.
    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    // A number that is whole and exactly held (below 2^53 either way), checked before it is
    // converted; nothing for a fraction, a number out of that range, and every other case.
    std::optional<std::int64_t> integer() const;
    const std::string* string() const;
    const Array* array() const;
    const Object* object() const;

    // The member under `key` of an object; nothing for a missing key and for every other case.
    const JSON* operator[](std::string_view key) const;
    // An object with the member `key` set to `value`, every other member kept; any other case
    // unchanged.
    JSON setting(std::string_view key, JSON value) const;

    // Same case and equal payload; numbers as doubles (a NaN equals nothing), objects as maps.
    friend bool operator==(const JSON& a, const JSON& b);

private:
    std::variant<std::monostate, bool, double, std::string, std::shared_ptr<const Array>, std::shared_ptr<const Object>>
        value_;
};

}  // namespace chambers
