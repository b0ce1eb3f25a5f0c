#pragma once

// A plug-in setting's value: a flag, a number or a text. A plain value, any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace vexo {

class VEXO_EXPORT SettingValue {
public:
    enum class Case { boolean, number, string };

    SettingValue() : value_(false) {}  // a false flag
    SettingValue(bool value) : value_(value) {}
    SettingValue(double value) : value_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    SettingValue(T value) : value_(static_cast<double>(value)) {}
    SettingValue(std::string value) : value_(std::move(value)) {}
    SettingValue(const char* value) : value_(std::string(value)) {}

    static SettingValue boolean(bool value) { return SettingValue(value); }
    static SettingValue number(double value) { return SettingValue(value); }
    static SettingValue string(std::string value) { return SettingValue(std::move(value)); }

    Case which() const { return static_cast<Case>(value_.index()); }
    // The payload when the value is of that case; nothing otherwise (no conversion between cases).
    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const;
    std::optional<std::string> asString() const;

    // Same case and equal payloads; numbers compare as doubles, so 0 equals -0.
    friend bool operator==(const SettingValue&, const SettingValue&) = default;

private:
    std::variant<bool, double, std::string> value_;
};

// A flag, number or text as the matching JSON value. Reading tries a flag, then a number, then a
// text; anything else fails with a type mismatch.
VEXO_EXPORT base::Json toJSON(const SettingValue& value);
VEXO_EXPORT void fromJSON(const base::Json& json, SettingValue& out);

}  // namespace vexo

template <>
struct std::hash<vexo::SettingValue> {
    VEXO_EXPORT std::size_t operator()(const vexo::SettingValue& value) const noexcept;
};
