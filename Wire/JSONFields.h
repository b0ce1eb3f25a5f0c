#pragma once

// Typed reads of optional object members for the decoders of records that other programs write:
// a member that is missing or null is absent, one of the wrong type throws `FieldError`, which the
// decoder turns into "does not decode".

#include "Wire/JSON.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wire::fields {

class FieldError : public std::runtime_error {
public:
    explicit FieldError(std::string_view key) : std::runtime_error("wrong type for " + std::string(key)) {}
};

// The member, or nullptr when it is missing or null.
inline const JSON* present(const JSON::Object& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end() || found->second.isNull()) return nullptr;
    return &found->second;
}

inline const JSON::Object& object(const JSON& value, std::string_view what) {
    const JSON::Object* members = value.asObject();
    if (!members) throw FieldError(what);
    return *members;
}

inline std::optional<std::string> string(const JSON::Object& object, std::string_view key) {
    const JSON* value = present(object, key);
    if (!value) return std::nullopt;
    const std::string* text = value->asString();
    if (!text) throw FieldError(key);
    return *text;
}

inline std::optional<double> number(const JSON::Object& object, std::string_view key) {
    const JSON* value = present(object, key);
    if (!value) return std::nullopt;
    std::optional<double> result = value->asDouble();
    if (!result) throw FieldError(key);
    return result;
}

// A whole number; a fraction is the wrong type.
inline std::optional<std::int64_t> integer(const JSON::Object& object, std::string_view key) {
    const JSON* value = present(object, key);
    if (!value) return std::nullopt;
    std::optional<std::int64_t> result = value->asInt();
    if (!result) throw FieldError(key);
    return result;
}

inline std::optional<std::vector<std::string>> strings(const JSON::Object& object, std::string_view key) {
    const JSON* value = present(object, key);
    if (!value) return std::nullopt;
    const JSON::Array* array = value->asArray();
    if (!array) throw FieldError(key);
    std::vector<std::string> result;
    result.reserve(array->size());
    for (const JSON& element : *array) {
        const std::string* text = element.asString();
        if (!text) throw FieldError(key);
        result.push_back(*text);
    }
    return result;
}

inline std::optional<std::map<std::string, std::string>> stringMap(const JSON::Object& object, std::string_view key) {
    const JSON* value = present(object, key);
    if (!value) return std::nullopt;
    const JSON::Object* members = value->asObject();
    if (!members) throw FieldError(key);
    std::map<std::string, std::string> result;
    for (const auto& [name, element] : *members) {
        const std::string* text = element.asString();
        if (!text) throw FieldError(key);
        result.emplace(name, *text);
    }
    return result;
}

}  // namespace vexo::wire::fields
