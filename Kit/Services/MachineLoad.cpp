// Machine-load samples: levels, resources, the overall level and the JSON form.

#include "Kit/MachineLoad.h"

#include "EnumText.h"

#include <algorithm>

namespace vexo {

namespace {

using Level = MachineLoadSample::Level;
using Resource = MachineLoadSample::Resource;

// Turns machine-load samples into JSON and back, and derives a sample's overall level from its
// readings. Levels travel as the numbers 0 to 2 and resources as their raw text. The conversions
// build on one another: a sample decodes its readings, and a reading its resource, level and
// criteria. A bad level deep inside therefore throws out of the decoding of the whole sample.
constexpr std::pair<Resource, std::string_view> resourceTexts[] = {
    {Resource::cpu, "cpu"}, {Resource::gpu, "gpu"}, {Resource::memory, "memory"}, {Resource::disk, "disk"}};
// These names serve name() alone, so rewording one leaves toString() and fromString() as they are;
// the texts in the table above serve those two.
constexpr std::pair<Resource, std::string_view> resourceNames[] = {
    {Resource::cpu, "CPU"}, {Resource::gpu, "GPU"}, {Resource::memory, "Memory"}, {Resource::disk, "Disk"}};
constexpr std::pair<Level, std::string_view> levelWords[] = {
    {Level::ok, "ok"}, {Level::warning, "warning"}, {Level::critical, "critical"}};

}  // namespace

// A sample without readings is ok, since the search starts there. std::max compares the enum
// values, so Level has to be declared in rising order: ok, critical and warning together give
// critical.
MachineLoadSample::Level MachineLoadSample::level() const {
    Level highest = Level::ok;
    for (const Reading& reading : readings) highest = std::max(highest, reading.level);
    return highest;
}

// Returns a copy of the first match; a second reading for the same resource would be ignored.
std::optional<MachineLoadSample::Reading> MachineLoadSample::reading(Resource resource) const {
    for (const Reading& reading : readings)
        if (reading.resource == resource) return reading;
    return std::nullopt;
}

std::string_view word(Level level) { return detail::rawText<Level>(levelWords, level); }

// The range is tested before the cast, because the cast itself would not refuse a number that
// stands for no level. Here 2 becomes critical, while -1 and 3 give nothing. A new level needs a
// higher bound here and an entry in levelWords.
std::optional<Level> machineLoadLevel(std::int64_t value) {
    if (value < 0 || value > 2) return std::nullopt;
    return static_cast<Level>(value);
}

std::string_view toString(Resource resource) { return detail::rawText<Resource>(resourceTexts, resource); }

template <>
std::optional<Resource> fromString<Resource>(std::string_view text) {
    return detail::fromRawText<Resource>(resourceTexts, text);
}

std::string_view name(Resource resource) { return detail::rawText<Resource>(resourceNames, resource); }

base::Json toJSON(Level level) { return base::Json(static_cast<std::int64_t>(level)); }

// The number goes through a local value, so out is assigned only after it has proved valid.
void fromJSON(const base::Json& json, Level& out) {
    std::int64_t value = 0;
    fromJSON(json, value);
    std::optional<Level> level = machineLoadLevel(value);
    if (!level) throw DecodingError::dataCorrupted("cannot initialize Level from invalid value " + std::to_string(value));
    out = *level;
}

base::Json toJSON(Resource resource) { return rawTextToJSON(resource); }

void fromJSON(const base::Json& json, Resource& out) { rawTextFromJSON(json, out); }

base::Json toJSON(const MachineLoadSample::Criterion& criterion) {
    return JSONObjectWriter()
        .field("name", criterion.name)
        .field("value", criterion.value)
        .field("thresholds", criterion.thresholds)
        .field("level", criterion.level)
        .finish();
}

// The fields are assigned one by one, so when a later one throws, the earlier ones in out have
// already changed.
void fromJSON(const base::Json& json, MachineLoadSample::Criterion& out) {
    out.name = decodeField<std::string>(json, "name");
    out.value = decodeField<std::string>(json, "value");
    out.thresholds = decodeField<std::string>(json, "thresholds");
    out.level = decodeField<Level>(json, "level");
}

base::Json toJSON(const MachineLoadSample::Reading& reading) {
    return JSONObjectWriter()
        .field("resource", reading.resource)
        .field("level", reading.level)
        .field("detail", reading.detail)
        .optionalField("criteria", reading.criteria)
        .optionalField("rule", reading.rule)
        .optionalField("top", reading.top)
        .finish();
}

// The last three fields may be absent, matching the optionalField() calls in toJSON(). A field's
// key, and whether it is optional, must be changed on both sides together.
void fromJSON(const base::Json& json, MachineLoadSample::Reading& out) {
    out.resource = decodeField<Resource>(json, "resource");
    out.level = decodeField<Level>(json, "level");
    out.detail = decodeField<std::string>(json, "detail");
    out.criteria = decodeOptionalField<std::vector<MachineLoadSample::Criterion>>(json, "criteria");
    out.rule = decodeOptionalField<std::string>(json, "rule");
    out.top = decodeOptionalField<std::vector<std::string>>(json, "top");
}

base::Json toJSON(const MachineLoadSample& sample) {
    return JSONObjectWriter()
        .field("readings", sample.readings)
        .field("sessions", sample.sessions)
        .field("busy", sample.busy)
        .finish();
}

// Unlike the optional parts of a reading, all three fields are decoded as required ones.
void fromJSON(const base::Json& json, MachineLoadSample& out) {
    out.readings = decodeField<std::vector<MachineLoadSample::Reading>>(json, "readings");
    out.sessions = decodeField<std::int64_t>(json, "sessions");
    out.busy = decodeField<std::int64_t>(json, "busy");
}

}  // namespace vexo
