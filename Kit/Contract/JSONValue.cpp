// Plain JSON values: typed reads, equality, hashing and the JSON form.

#include "Kit/JSONValue.h"

#include "Hashing.h"

#include <charconv>
#include <cmath>

namespace vexo {

// Elements sit behind a shared pointer to const, so copying a JSONValue shares them instead of
// duplicating the tree, and no copy can alter what another sees.
JSONValue::JSONValue(Array value) : value_(std::make_shared<const Array>(std::move(value))) {}

JSONValue::JSONValue(Object value) : value_(std::make_shared<const Object>(std::move(value))) {}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements) { return JSONValue(Array(elements)); }

JSONValue JSONValue::object(std::initializer_list<std::pair<const std::string, JSONValue>> members) {
    return JSONValue(Object(members));
}

// An empty result means either that this is not an object or that the key is missing. A member
// that is present but null comes back as a filled optional holding a null JSONValue.
std::optional<JSONValue> JSONValue::operator[](std::string_view key) const {
    const Object* object = asObject();
    if (!object) return std::nullopt;
    auto member = object->find(key);
    if (member == object->end()) return std::nullopt;
    return member->second;
}

std::optional<std::string> JSONValue::asString() const {
    if (const auto* text = std::get_if<std::string>(&value_)) return *text;
    return std::nullopt;
}

std::optional<double> JSONValue::asDouble() const {
    if (const auto* number = std::get_if<double>(&value_)) return *number;
    return std::nullopt;
}

// Accepts whole numbers and also strings of decimal digits with an optional sign, so both 42 and
// "42" give 42. The other typed reads convert nothing.
std::optional<std::int64_t> JSONValue::asInt() const {
    if (const auto* number = std::get_if<double>(&value_)) {
        // -2^63 is exact as a double; 2^63 is the first value past the range.
        constexpr double low = -9223372036854775808.0, high = 9223372036854775808.0;
        // 3.0 gives 3, while 3.5 and 1e19 give nothing. The upper bound is exclusive because
        // casting 2^63 to a signed 64-bit integer is undefined.
        if (std::isfinite(*number) && std::trunc(*number) == *number && *number >= low && *number < high)
            return static_cast<std::int64_t>(*number);
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&value_)) {
        std::string_view digits = *text;
        bool negative = false;
        // The sign is taken off by hand because std::from_chars accepts a leading minus but not a
        // plus. "+42" is therefore parsed as "42".
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        // Covers the empty string and a lone sign.
        if (digits.empty()) return std::nullopt;
        // Only one sign has been removed, so "--5" fails here on its second minus, as do " 42" and
        // "4.0".
        for (char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        // Read with the sign so that -9223372036854775808 fits.
        std::string signedText = (negative ? "-" : "") + std::string(digits);
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
        // With only digits left, the failure that remains is overflow: "9223372036854775808" gives
        // nothing.
        if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<bool> JSONValue::asBool() const {
    if (const auto* flag = std::get_if<bool>(&value_)) return *flag;
    return std::nullopt;
}

const JSONValue::Array* JSONValue::asArray() const noexcept {
    if (const auto* array = std::get_if<std::shared_ptr<const Array>>(&value_)) return array->get();
    return nullptr;
}

const JSONValue::Object* JSONValue::asObject() const noexcept {
    if (const auto* object = std::get_if<std::shared_ptr<const Object>>(&value_)) return object->get();
    return nullptr;
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    // Values of different kinds are never equal, even where a typed read agrees: the number 1 and
    // the string "1" both give 1 from asInt(). This test is also what allows the dereferences
    // below, as both sides are known to hold the kind being read.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case JSONValue::Kind::null: return true;
    case JSONValue::Kind::boolean: return *a.asBool() == *b.asBool();
    case JSONValue::Kind::number: return *a.asDouble() == *b.asDouble();
    case JSONValue::Kind::string: return std::get<std::string>(a.value_) == std::get<std::string>(b.value_);
    // Compares the contents, not the shared pointers, and comes back to this operator for each
    // pair of elements it compares. Two arrays built separately from the same values are equal.
    case JSONValue::Kind::array: return *a.asArray() == *b.asArray();
    case JSONValue::Kind::object: return *a.asObject() == *b.asObject();
    }
    return false;
}

void fromJSON(const base::Json& json, JSONValue& out) {
    switch (json.kind()) {
    case base::JsonKind::null: out = JSONValue(); return;
    case base::JsonKind::string: out = JSONValue(*json.asString()); return;
    case base::JsonKind::object: {
        JSONValue::Object object;
        for (const base::JsonMember& member : *json.asObject())
            object.insert_or_assign(member.key, decodeValue<JSONValue>(member.value));
        out = JSONValue(std::move(object));
        return;
    }
    case base::JsonKind::boolean: out = JSONValue(*json.asBool()); return;
    case base::JsonKind::integer:
    case base::JsonKind::floating: {
        // Integers and floating numbers both end up as a double, so the difference between them is
        // lost and integers beyond 2^53 may be rounded.
        double number = 0;
        try {
            fromJSON(json, number);
        } catch (const DecodingError&) {
            // Leaves the switch for the throw at the end, so the caught error is replaced by a
            // type mismatch.
            break;  // does not fit a double: the last attempt, as an array, decides the error
        }
        out = JSONValue(number);
        return;
    }
    case base::JsonKind::array: {
        JSONValue::Array array;
        array.reserve(json.asArray()->size());
        for (const base::Json& element : *json.asArray()) array.push_back(decodeValue<JSONValue>(element));
        out = JSONValue(std::move(array));
        return;
    }
    }
    throw DecodingError::typeMismatch("an array");
}

base::Json toJSON(const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::null: return base::Json();
    case JSONValue::Kind::boolean: return base::Json(*value.asBool());
    // Goes through the checked overload, so a NaN or infinity anywhere in the tree throws
    // EncodingError and abandons the whole conversion.
    case JSONValue::Kind::number: return toJSON(*value.asDouble());
    case JSONValue::Kind::string: return base::Json(*value.asString());
    case JSONValue::Kind::array: {
        base::JsonArray array;
        for (const JSONValue& element : *value.asArray()) array.push_back(toJSON(element));
        return base::Json(std::move(array));
    }
    case JSONValue::Kind::object: {
        base::JsonObject object;
        // Members are written in the iteration order of Object, which need not be the order of the
        // text they were read from.
        for (const auto& [key, member] : *value.asObject()) object.push_back({key, toJSON(member)});
        return base::Json(std::move(object));
    }
    }
    return base::Json();
}

}  // namespace vexo

std::size_t std::hash<vexo::JSONValue>::operator()(const vexo::JSONValue& value) const noexcept {
    vexo::detail::Hasher hasher;
    // The kind goes in first, so values with no contents of their own, such as null, an empty
    // array and an empty object, still feed different input to the hash.
    hasher.combine(static_cast<int>(value.kind()));
    switch (value.kind()) {
    case vexo::JSONValue::Kind::null: break;
    case vexo::JSONValue::Kind::boolean: hasher.combine(*value.asBool()); break;
    // operator== treats 0.0 and -0.0 as equal, and equal values must share a hash, so number
    // hashing has to stay in step with that comparison.
    case vexo::JSONValue::Kind::number: hasher.combineNumber(*value.asDouble()); break;
    case vexo::JSONValue::Kind::string: hasher.combine(*value.asString()); break;
    case vexo::JSONValue::Kind::array:
        for (const vexo::JSONValue& element : *value.asArray()) hasher.combine(element);
        break;
    case vexo::JSONValue::Kind::object:
        for (const auto& [key, member] : *value.asObject()) hasher.combine(key).combine(member);
        break;
    }
    return hasher.finish();
}
