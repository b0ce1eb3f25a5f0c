#pragma once

// One machine-load reading as the host relays it to plug-ins from the engine. Its JSON has the
// same keys and values as the engine's machine-load JSON, so the same bytes decode into it.
// Plain values, any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

struct VEXO_EXPORT MachineLoadSample {
    // A grade, ordered ok < warning < critical; JSON as its integer.
    enum class Level : std::int64_t { ok = 0, warning = 1, critical = 2 };

    // What was sampled; JSON as its text.
    enum class Resource { cpu, gpu, memory, disk };

    struct Criterion {
        std::string name;
        std::string value;       // the measured value as display text
        std::string thresholds;  // the warning and critical thresholds as display text
        Level level = Level::ok;

        friend bool operator==(const Criterion&, const Criterion&) = default;
    };

    struct Reading {
        Resource resource = Resource::cpu;
        Level level = Level::ok;
        std::string detail;
        std::optional<std::vector<Criterion>> criteria;
        std::optional<std::string> rule;
        std::optional<std::vector<std::string>> top;

        friend bool operator==(const Reading&, const Reading&) = default;
    };

    std::vector<Reading> readings;  // in the engine's order
    std::int64_t sessions = 0;
    std::int64_t busy = 0;

    // The highest level among the readings; ok without readings.
    Level level() const;
    // The first reading of the resource.
    std::optional<Reading> reading(Resource resource) const;

    friend bool operator==(const MachineLoadSample&, const MachineLoadSample&) = default;
};

inline constexpr std::array<MachineLoadSample::Resource, 4> allMachineLoadResources{
    MachineLoadSample::Resource::cpu, MachineLoadSample::Resource::gpu, MachineLoadSample::Resource::memory,
    MachineLoadSample::Resource::disk};

// "ok", "warning", "critical".
VEXO_EXPORT std::string_view word(MachineLoadSample::Level level);
// Nothing for an integer outside 0 to 2.
VEXO_EXPORT std::optional<MachineLoadSample::Level> machineLoadLevel(std::int64_t value);
// "cpu", "gpu", "memory", "disk".
VEXO_EXPORT std::string_view toString(MachineLoadSample::Resource resource);
template <>
VEXO_EXPORT std::optional<MachineLoadSample::Resource> fromString<MachineLoadSample::Resource>(std::string_view text);
// "CPU", "GPU", "Memory", "Disk".
VEXO_EXPORT std::string_view name(MachineLoadSample::Resource resource);

VEXO_EXPORT base::Json toJSON(MachineLoadSample::Level level);
VEXO_EXPORT void fromJSON(const base::Json& json, MachineLoadSample::Level& out);
VEXO_EXPORT base::Json toJSON(MachineLoadSample::Resource resource);
VEXO_EXPORT void fromJSON(const base::Json& json, MachineLoadSample::Resource& out);
VEXO_EXPORT base::Json toJSON(const MachineLoadSample::Criterion& criterion);
VEXO_EXPORT void fromJSON(const base::Json& json, MachineLoadSample::Criterion& out);
VEXO_EXPORT base::Json toJSON(const MachineLoadSample::Reading& reading);
VEXO_EXPORT void fromJSON(const base::Json& json, MachineLoadSample::Reading& out);
VEXO_EXPORT base::Json toJSON(const MachineLoadSample& sample);
VEXO_EXPORT void fromJSON(const base::Json& json, MachineLoadSample& out);

}  // namespace vexo
