// One graded machine-load snapshot, its grading thresholds and the texts agents are given.
//
// A `MachineLoad` is a plain value, copied freely. Everything declared here is pure and keeps no
// state, so any thread may call it. The sampler that measures the readings is `MachineLoad::Sampler`
// (Wire/LoadSampler.h); the engine's timer that keeps the latest sample is `engine::Load`.
#pragma once

#include "Wire/JSON.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::wire {

struct MachineLoad {
    enum class Level : int { ok = 0, warning = 1, critical = 2 };
    enum class Resource { cpu, gpu, memory, disk };

    struct Criterion {
        std::string name;
        std::string value;
        std::string thresholds;
        Level level = Level::ok;
        bool operator==(const Criterion&) const = default;
    };

    struct Reading {
        Resource resource = Resource::cpu;
        Level level = Level::ok;
        std::string detail;
        std::optional<std::vector<Criterion>> criteria;
        std::optional<std::string> rule;
        std::optional<std::vector<std::string>> top;
        bool operator==(const Reading&) const = default;
    };

    struct DiskLine {
        double fraction;
        std::uint64_t bytes;
    };

    struct CPULevels {
        Level load;
        std::optional<Level> busy;
        Level combined;
        bool operator==(const CPULevels&) const = default;
    };

    class Sampler;

    std::vector<Reading> readings;
    std::int64_t sessions = 0;
    std::int64_t busy = 0;

    bool operator==(const MachineLoad&) const = default;

    static constexpr double cpuWarning = 1.5;
    static constexpr double cpuCritical = 3;
    static constexpr double cpuBusyWarning = 60;
    static constexpr double cpuBusyCritical = 85;
    static constexpr double gpuWarning = 85;
    static constexpr double gpuCritical = 97;
    static constexpr DiskLine diskWarning{0.15, 120'000'000'000};
    static constexpr DiskLine diskCritical{0.06, 60'000'000'000};

    // Load level from the one-minute load per core, busy level from the busy percentage when known,
    // and the lower of the two: a long run queue with idle cores is not a machine out of CPU.
    static CPULevels cpuLevels(double loadRatio, std::optional<double> busy);
    static Level gpuLevel(double averagePercent);
    static Level diskLevel(std::uint64_t available, std::uint64_t total);
    // The free-space line of `line` for a volume of `total` bytes: the smaller of the fraction and the cap.
    static double diskLineBytes(DiskLine line, std::uint64_t total);
    // The kernel's memory pressure level, 1 being normal.
    static Level memoryLevel(long pressure);

    Level level() const;
    std::vector<Reading> strained() const;
    std::optional<Reading> reading(Resource resource) const;
    bool overloaded() const;
    std::string advice() const;
    std::string report() const;
    std::optional<std::string> warning() const;

    // The JSON form, the same keys and values the kit's MachineLoadSample reads. Levels are written
    // as integers, resources as their raw values; `criteria`, `rule` and `top` only when present.
    JSON toJSON() const;
    // Unknown keys are ignored; throws MachineLoadDecodingError for a missing required key, a value of
    // the wrong type, an unknown resource or a level other than 0, 1 or 2.
    static MachineLoad fromJSON(const JSON& value);

    // The engine's own MCP tool: its name, its description for "tools/list" and the instructions
    // that go into the "initialize" answer.
    static constexpr std::string_view toolName = "machine_load";
    static const JSON& tool();
    static constexpr std::string_view instructions =
        "This computer is shared by every agent on it and by the person using it, and too much parallel work "
        "has made it unusable before. Before starting subagents, a workflow, more sessions, or parallel "
        "builds or tests, call machine_load and keep to what it says.";

    // The pre-tool-use hook entry for an agent's settings, as JSON text: before Agent, Task and
    // Workflow tools the agent fetches `url` with curl. The URL is shell-quoted in the command.
    static std::string hookSettings(std::string_view url);
};

class MachineLoadDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string_view word(MachineLoad::Level level);
std::optional<MachineLoad::Level> levelFromRaw(std::int64_t raw);

// The raw value ("cpu") and the display name ("CPU") of a resource.
std::string_view toString(MachineLoad::Resource resource);
std::optional<MachineLoad::Resource> resourceFromString(std::string_view raw);
std::string_view name(MachineLoad::Resource resource);
inline constexpr std::array<MachineLoad::Resource, 4> allResources{
    MachineLoad::Resource::cpu, MachineLoad::Resource::gpu, MachineLoad::Resource::memory,
    MachineLoad::Resource::disk};

}  // namespace vexo::wire
