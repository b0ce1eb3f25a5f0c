// Typed reads and writes of record members, and decoding errors with their path.

#include "Model/Coding.h"

#include "Base/Dates.h"
#include "Base/Uuid.h"

#include <cmath>

namespace vexo::clockwork {

namespace {

// Reads typed values out of parsed JSON and builds errors that say where in a record decoding
// failed. The readers throw errors that carry a reason but no path; callers wrap them in
// `reading`, which passes each error to `within`. Every enclosing level puts its own component in
// front, so a path grows from the innermost member outwards as the error travels up.
std::string described(const std::string& reason, const std::string& path) {
    return path.empty() ? reason : path + ": " + reason;
}

}  // namespace

// The base class is initialised first, so `described` sees both strings whole before they are
// moved into the members.
RecordError::RecordError(Kind kind, std::string reason, std::string path)
    : DecodingError(kind, described(reason, path)), reason_(std::move(reason)), path_(std::move(path)) {}

RecordError::~RecordError() = default;

RecordError within(std::string_view component, const DecodingError& error) {
    std::string path(component);
    std::string reason = error.debugDescription();
    // A RecordError's description already includes its path, so the bare reason is taken instead;
    // otherwise the path would be repeated at each level.
    if (const auto* record = dynamic_cast<const RecordError*>(&error)) {
        reason = record->reason();
        // An index joins without a dot: "nodes" before "[1].values" gives "nodes[1].values", while
        // "values" before "at" gives "values.at".
        if (!record->path().empty()) path += (record->path().front() == '[' ? "" : ".") + record->path();
    }
    return RecordError(error.kind(), std::move(reason), std::move(path));
}

base::Json dateJSON(Date date, DateForm form) {
    if (form == DateForm::referenceSeconds) return base::Json(base::secondsSinceReferenceDate(date));
    return base::Json(base::formatISO8601(date));
}

base::Json uuidJSON(const UUID& id) { return base::Json(id.toString()); }

// The result is a reference to the member, not a copy, so `object` has to outlive it.
const base::Json& requiredMember(const base::Json& object, std::string_view key) {
    if (!object.asObject()) throw DecodingError::typeMismatch("an object");
    const base::Json* member = object.find(key);
    if (!member) throw DecodingError::keyNotFound(key);
    if (member->isNull()) throw DecodingError::valueNotFound(key);
    return *member;
}

// Absence is allowed here but a wrong container is not: a value that is no object still throws.
const base::Json* presentMember(const base::Json& object, std::string_view key) {
    if (!object.asObject()) throw DecodingError::typeMismatch("an object");
    const base::Json* member = object.find(key);
    return member && !member->isNull() ? member : nullptr;
}

std::string readText(const base::Json& json) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a string");
    return *text;
}

bool readBool(const base::Json& json) {
    std::optional<bool> value = json.asBool();
    if (!value) throw DecodingError::typeMismatch("a boolean");
    return *value;
}

std::int64_t readInteger(const base::Json& json) {
    if (std::optional<std::int64_t> value = json.asInt64()) return *value;
    // Separates an integer that is too large, reported as corrupt data, from a value of the wrong
    // type.
    if (json.kind() == base::JsonKind::integer || json.bigNumberText())
        throw DecodingError::dataCorrupted("A number that does not fit a 64-bit integer");
    throw DecodingError::typeMismatch("an integer");
}

double readNumber(const base::Json& json) {
    if (std::optional<std::int64_t> value = json.asInt64()) return static_cast<double>(*value);
    // Catches integers above the signed range. Conversion to double rounds beyond 2^53, so
    // 9007199254740993 becomes 9007199254740992.
    if (std::optional<std::uint64_t> value = json.asUInt64()) return static_cast<double>(*value);
    if (std::optional<double> value = json.asDouble()) {
        if (!std::isfinite(*value)) throw DecodingError::dataCorrupted("A number that does not fit a double");
        return *value;
    }
    throw DecodingError::typeMismatch("a number");
}

Date readDate(const base::Json& json, DateForm form) {
    if (form == DateForm::referenceSeconds) {
        std::optional<Date> date = base::dateFromReferenceSeconds(readNumber(json));
        if (!date) throw DecodingError::dataCorrupted("Date out of range.");
        return *date;
    }
    std::string text = readText(json);
    // Text with fractional seconds is refused, in keeping with the whole seconds of the text form.
    std::optional<Date> date = base::parseISO8601(text, base::FractionalSeconds::forbidden);
    if (!date) throw DecodingError::dataCorrupted("Expected date string to be ISO8601-formatted.");
    return *date;
}

UUID readUUID(const base::Json& json) {
    std::string text = readText(json);
    std::optional<UUID> id = UUID::fromString(text);
    if (!id) throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

}  // namespace vexo::clockwork
