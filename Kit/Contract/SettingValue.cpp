// Setting values: typed reads, JSON and hashing.

#include "Kit/SettingValue.h"

#include "Hashing.h"

namespace vexo {

// Reads a setting as one of its three types, carries it to and from JSON, and hashes it. A typed
// read never converts: it gives nothing when another type is held. That is why toJSON and the hash
// switch on which() before they dereference the matching read.
std::optional<bool> SettingValue::asBool() const {
    if (const bool* flag = std::get_if<bool>(&value_)) return *flag;
    return std::nullopt;
}

std::optional<double> SettingValue::asNumber() const {
    if (const double* number = std::get_if<double>(&value_)) return *number;
    return std::nullopt;
}

std::optional<std::string> SettingValue::asString() const {
    if (const std::string* text = std::get_if<std::string>(&value_)) return *text;
    return std::nullopt;
}

base::Json toJSON(const SettingValue& value) {
    switch (value.which()) {
    case SettingValue::Case::boolean: return toJSON(*value.asBool());
    case SettingValue::Case::number: return toJSON(*value.asNumber());
    case SettingValue::Case::string: return toJSON(*value.asString());
    }
    return base::Json();
}

void fromJSON(const base::Json& json, SettingValue& out) {
    if (std::optional<bool> flag = json.asBool()) {
        out = SettingValue(*flag);
        return;
    }
    // Both JSON number kinds become a double, so 3 and 3.0 read as the same setting.
    if (json.kind() == base::JsonKind::integer || json.kind() == base::JsonKind::floating) {
        out = SettingValue(decodeValue<double>(json));
        return;
    }
    // Whatever is left must be a string; the decoder throws for other kinds, before out is
    // assigned.
    out = SettingValue(decodeValue<std::string>(json));
}

}  // namespace vexo

std::size_t std::hash<vexo::SettingValue>::operator()(const vexo::SettingValue& value) const noexcept {
    vexo::detail::Hasher hasher;
    // The case goes in ahead of the payload, so the type held counts towards the hash too.
    hasher.combine(static_cast<int>(value.which()));
    switch (value.which()) {
    case vexo::SettingValue::Case::boolean: hasher.combine(*value.asBool()); break;
    case vexo::SettingValue::Case::number: hasher.combineNumber(*value.asNumber()); break;
    case vexo::SettingValue::Case::string: hasher.combine(*value.asString()); break;
    }
    return hasher.finish();
}
