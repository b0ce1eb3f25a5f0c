// JSON coding of plain values in the form kept through plug-in storage.

#include "Kit/Coding.h"

#include "Base/Base64.h"
#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <cmath>
#include <limits>

namespace vexo {

namespace {

// Builds the what() text by putting the kind's label in front of the detail. keyNotFound("id")
// gives: key not found: no value for the key "id".
std::string describe(DecodingError::Kind kind, const std::string& detail) {
    switch (kind) {
    case DecodingError::Kind::typeMismatch: return "type mismatch: " + detail;
    case DecodingError::Kind::valueNotFound: return "value not found: " + detail;
    case DecodingError::Kind::keyNotFound: return "key not found: " + detail;
    case DecodingError::Kind::dataCorrupted: return "data corrupted: " + detail;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return detail;
}

}  // namespace

// The base class is initialised before the members, so describe() reads debugDescription while it
// is still intact, and the move into debugDescription_ comes afterwards. The member keeps the bare
// detail without the label that what() carries.
DecodingError::DecodingError(Kind kind, std::string debugDescription)
    : std::runtime_error(describe(kind, debugDescription)), kind_(kind),
      debugDescription_(std::move(debugDescription)) {}

DecodingError::~DecodingError() = default;

DecodingError DecodingError::typeMismatch(std::string_view expected) {
    return DecodingError(Kind::typeMismatch, "expected " + std::string(expected));
}

DecodingError DecodingError::valueNotFound(std::string_view expected) {
    return DecodingError(Kind::valueNotFound, "null where " + std::string(expected) + " is required");
}

DecodingError DecodingError::keyNotFound(std::string_view key) {
    return DecodingError(Kind::keyNotFound, "no value for the key \"" + std::string(key) + "\"");
}

DecodingError DecodingError::dataCorrupted(std::string debugDescription) {
    return DecodingError(Kind::dataCorrupted, std::move(debugDescription));
}

EncodingError::EncodingError(std::string message) : std::runtime_error(std::move(message)) {}

EncodingError::~EncodingError() = default;

base::Json toJSON(bool value) { return base::Json(value); }

base::Json toJSON(double value) {
    // JSON has no notation for NaN or infinity, so the value is refused before a Json is built
    // from it.
    if (!std::isfinite(value)) throw EncodingError("a number that is not finite cannot be written as JSON");
    return base::Json(value);
}

base::Json toJSON(const std::string& value) { return base::Json(value); }

// A date travels as a plain number of seconds and goes through the double overload, so the finite
// check covers it too.
base::Json toJSON(Date value) { return toJSON(base::secondsSinceReferenceDate(value)); }

base::Json toJSON(const Data& value) { return base::Json(base::base64Encode(value)); }

base::Json toJSON(const UUID& value) { return base::Json(value.toString()); }

base::Json toJSON(const base::Json& value) { return value; }

// The overloads for booleans, strings, bytes and UUIDs assign out only after the value has passed
// its checks, so a failed read leaves the caller's variable as it was.
void fromJSON(const base::Json& json, bool& out) {
    std::optional<bool> value = json.asBool();
    if (!value) throw DecodingError::typeMismatch("a boolean");
    out = *value;
}

void fromJSON(const base::Json& json, double& out) {
    switch (json.kind()) {
    case base::JsonKind::integer:
        // The signed read is tried first; 9223372036854775808 is one past its range and takes the
        // unsigned read instead. Either way the conversion rounds above 2^53, so 9007199254740993
        // comes out as 9007199254740992.
        if (auto value = json.asInt64()) out = static_cast<double>(*value);
        else out = static_cast<double>(*json.asUInt64());
        return;
    case base::JsonKind::floating:
        out = *json.asDouble();
        if (!std::isfinite(out)) throw DecodingError::dataCorrupted("a number that does not fit a double");
        return;
    default: throw DecodingError::typeMismatch("a number");
    }
}

void fromJSON(const base::Json& json, std::string& out) {
    const std::string* value = json.asString();
    if (!value) throw DecodingError::typeMismatch("a string");
    out = *value;
}

void fromJSON(const base::Json& json, Date& out) {
    // Reads into a local because the double overload assigns before its finite check; out changes
    // only once the date is known to be in range.
    double seconds = 0;
    fromJSON(json, seconds);
    std::optional<Date> date = base::dateFromReferenceSeconds(seconds);
    if (!date) throw DecodingError::dataCorrupted("a date out of range");
    out = *date;
}

void fromJSON(const base::Json& json, Data& out) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a base64 string");
    std::optional<Data> bytes = base::base64Decode(*text);
    // A string of the wrong content is corrupted data, while a value that is not a string at all
    // is a type mismatch. The UUID overload draws the same line.
    if (!bytes) throw DecodingError::dataCorrupted("not valid base64");
    out = std::move(*bytes);
}

void fromJSON(const base::Json& json, UUID& out) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a UUID string");
    std::optional<UUID> uuid = UUID::fromString(*text);
    if (!uuid) throw DecodingError::dataCorrupted("not a UUID: " + *text);
    out = *uuid;
}

void fromJSON(const base::Json& json, base::Json& out) { out = json; }

void fromJSON(const base::Json& json, std::int64_t& out) {
    // The stored kind decides, not the numeric value: a whole number held as floating is still a
    // type mismatch. An integer too large for 64 signed bits passes this test and fails the range
    // check below as corrupted data.
    if (json.kind() != base::JsonKind::integer) throw DecodingError::typeMismatch("an integer");
    std::optional<std::int64_t> value = json.asInt64();
    if (!value) throw DecodingError::dataCorrupted("an integer out of range");
    out = *value;
}

void fromJSON(const base::Json& json, std::int32_t& out) {
    std::int64_t wide = 0;
    fromJSON(json, wide);
    // The comparison is made in 64 bits, before narrowing could change the value: 2147483647
    // passes and 2147483648 is refused.
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
        throw DecodingError::dataCorrupted("an integer out of range");
    out = static_cast<std::int32_t>(wide);
}

// Checks only that the member is present; its type is left to whichever fromJSON the caller
// applies next. The result is a reference rather than a copy, so keep the object alive while using
// it.
const base::Json& requireMember(const base::Json& object, std::string_view key) {
    if (!object.asObject()) throw DecodingError::typeMismatch("an object");
    const base::Json* member = object.find(key);
    if (!member) throw DecodingError::keyNotFound(key);
    return *member;
}

const base::Json* optionalMember(const base::Json& object, std::string_view key) {
    // A value that is not an object throws here too, so a null result means only that the key was
    // not found.
    if (!object.asObject()) throw DecodingError::typeMismatch("an object");
    return object.find(key);
}

Data writeJSONBytes(const base::Json& json, JSONKeys keys) {
    base::JsonWriteOptions options;
    options.keys = keys == JSONKeys::sorted ? base::JsonKeyOrder::sorted : base::JsonKeyOrder::stored;
    std::optional<std::string> text = base::writeJson(json, options);
    // toJSON(double) refuses such numbers itself, but a base::Json handed through toJSON unchanged
    // skips that check, so the writer's failure is turned into the same error here.
    if (!text) throw EncodingError("a number that is not finite cannot be written as JSON");
    return Data(text->begin(), text->end());
}

// The parser views the bytes in place as characters, without a copy. Its JsonError is rethrown as
// DecodingError, so callers handle malformed text and mismatched values through one type; other
// exceptions pass through unchanged.
base::Json readJSONBytes(std::span<const std::uint8_t> bytes) {
    try {
        return base::parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const base::JsonError& error) {
        throw DecodingError::dataCorrupted(std::string("not valid JSON: ") + error.what());
    }
}

}  // namespace vexo
