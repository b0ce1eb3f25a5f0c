// The JSON form of a machine-load sample: writing it, and reading it strictly.
#include "Wire/MachineLoad.h"

namespace vexo::wire {

namespace {

using Level = MachineLoad::Level;
using Reading = MachineLoad::Reading;
using Criterion = MachineLoad::Criterion;

// The checks below all fail through here, so a caller has one exception type to catch.
// [[noreturn]] tells the compiler that code after a failed check isn't reached, which is why the
// helpers can dereference straight after it.
[[noreturn]] void fail(const std::string& why) { throw MachineLoadDecodingError("machine load: " + why); }

// Only absence fails here. A member that is present but null is returned and then rejected by the
// type check around the call. The reference points into the object, so it must not outlive it.
const JSON& required(const JSON& object, std::string_view key) {
    const JSON* member = object[key];
    if (!member) fail("missing key \"" + std::string(key) + "\"");
    return *member;
}

// An optional key: absent and null both give nothing.
const JSON* optionalMember(const JSON& object, std::string_view key) {
    const JSON* member = object[key];
    return member && !member->isNull() ? member : nullptr;
}

// Returns a reference into the value passed in. Callers that only need the check ignore the
// result.
const JSON::Object& asObject(const JSON& value, std::string_view what) {
    if (!value.asObject()) fail(std::string(what) + " is not an object");
    return *value.asObject();
}

const JSON::Array& asArray(const JSON& value, std::string_view what) {
    if (!value.asArray()) fail(std::string(what) + " is not an array");
    return *value.asArray();
}

std::string asString(const JSON& value, std::string_view what) {
    if (!value.asString()) fail(std::string(what) + " is not a string");
    return *value.asString();
}

std::int64_t asInteger(const JSON& value, std::string_view what) {
    std::optional<std::int64_t> number = value.asInt();
    if (!number) fail(std::string(what) + " is not an integer");
    return *number;
}

// Two different failures: a level of 3 is an integer but out of range, while text such as "high"
// already fails as not an integer.
Level asLevel(const JSON& value) {
    std::optional<Level> level = levelFromRaw(asInteger(value, "level"));
    if (!level) fail("level out of range");
    return *level;
}

// The level goes out as its number, the form asLevel expects, so the enumerator values are part of
// the format.
JSON criterionJSON(const Criterion& c) {
    return JSON::object({{"name", c.name}, {"value", c.value}, {"thresholds", c.thresholds},
                         {"level", static_cast<int>(c.level)}});
}

JSON readingJSON(const Reading& r) {
    JSON::Object object{{"resource", JSON(toString(r.resource))},
                        {"level", JSON(static_cast<int>(r.level))},
                        {"detail", JSON(r.detail)}};
    // Unset optional members are left out instead of written as null. A set but empty list is
    // still written, as [], so the difference survives a round trip.
    if (r.criteria) {
        JSON::Array criteria;
        for (const Criterion& c : *r.criteria) criteria.push_back(criterionJSON(c));
        object["criteria"] = JSON(std::move(criteria));
    }
    if (r.rule) object["rule"] = JSON(*r.rule);
    if (r.top) object["top"] = JSON(JSON::Array(r.top->begin(), r.top->end()));
    return JSON(std::move(object));
}

Criterion criterionFrom(const JSON& value) {
    // Called for its check alone: the lookups below expect an object, and this names the culprit
    // when it isn't one.
    asObject(value, "criterion");
    return Criterion{
        .name = asString(required(value, "name"), "name"),
        .value = asString(required(value, "value"), "value"),
        .thresholds = asString(required(value, "thresholds"), "thresholds"),
        .level = asLevel(required(value, "level")),
    };
}

Reading readingFrom(const JSON& value) {
    asObject(value, "reading");
    std::optional<MachineLoad::Resource> resource = resourceFromString(asString(required(value, "resource"), "resource"));
    // An unrecognized resource rejects the whole sample; the reading isn't skipped.
    if (!resource) fail("unknown resource");
    // Designated initializers run in the order written, so with both members bad the level is the
    // one reported.
    Reading reading{
        .resource = *resource,
        .level = asLevel(required(value, "level")),
        .detail = asString(required(value, "detail"), "detail"),
    };
    if (const JSON* criteria = optionalMember(value, "criteria")) {
        // Set before the loop so that an empty array reads back as an empty list and not as
        // absent. The same goes for the top list below.
        reading.criteria.emplace();
        for (const JSON& c : asArray(*criteria, "criteria")) reading.criteria->push_back(criterionFrom(c));
    }
    if (const JSON* rule = optionalMember(value, "rule")) reading.rule = asString(*rule, "rule");
    if (const JSON* top = optionalMember(value, "top")) {
        reading.top.emplace();
        for (const JSON& entry : asArray(*top, "top")) reading.top->push_back(asString(entry, "top entry"));
    }
    return reading;
}

}  // namespace

// Readings keep their order, which report() and warning() also follow.
JSON MachineLoad::toJSON() const {
    JSON::Array list;
    for (const Reading& r : readings) list.push_back(readingJSON(r));
    return JSON::object({{"readings", JSON(std::move(list))}, {"sessions", sessions}, {"busy", busy}});
}

// All or nothing: the first bad member throws and the partly filled sample is dropped. Members
// with other names are ignored, so extra keys do no harm.
MachineLoad MachineLoad::fromJSON(const JSON& value) {
    asObject(value, "sample");
    MachineLoad load;
    for (const JSON& r : asArray(required(value, "readings"), "readings")) load.readings.push_back(readingFrom(r));
    load.sessions = asInteger(required(value, "sessions"), "sessions");
    load.busy = asInteger(required(value, "busy"), "busy");
    return load;
}

}  // namespace vexo::wire
