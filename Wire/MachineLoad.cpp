// Grading of machine-load readings and the report, advice and warning texts built from a sample.
#include "Wire/MachineLoad.h"

#include <algorithm>

namespace vexo::wire {

namespace {

using Level = MachineLoad::Level;
using Resource = MachineLoad::Resource;

// Replaces the other advice rather than joining it: advice() returns this text alone when the CPU
// or memory is critical.
constexpr std::string_view overloadedText =
    "Don't start subagents, workflows, sessions, builds or test suites now; they'll slow every agent on "
    "this computer and the person using it. Do the work yourself one step at a time, stop background jobs you "
    "no longer need, and call machine_load again before adding any.";
constexpr std::string_view moderationText =
    "Run at most one or two subagents or heavy jobs at once, run builds and tests one at a time, and "
    "don't start more sessions.";
constexpr std::string_view gpuText =
    "The GPU is busy: don't start GPU work (models, image generation, rendering, simulators) until it "
    "frees up.";
constexpr std::string_view lowDiskText =
    "Disk space is getting low: delete large output once you're done with it.";
constexpr std::string_view fullDiskText =
    "The disk is nearly full: don't write anything large (builds, traces, datasets), and delete what your "
    "work left behind.";
constexpr std::string_view roomText =
    "There's room for more work; keep parallel work proportional to what the task needs.";

// Matches the level exactly, not "this level or worse": a critical CPU isn't found by a search for
// warning, so callers that care about both must test critical first.
bool anyAt(const MachineLoad& load, std::initializer_list<Resource> resources, Level level) {
    return std::any_of(load.readings.begin(), load.readings.end(), [&](const MachineLoad::Reading& r) {
        return r.level == level && std::find(resources.begin(), resources.end(), r.resource) != resources.end();
    });
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

// Grades the CPU on two measures and takes the milder as the overall level, so a long run queue
// alone doesn't raise it. For instance, a critical load with a busy share below cpuBusyWarning
// comes out as ok. std::min here needs the Level enumerators to rise from ok to critical.
MachineLoad::CPULevels MachineLoad::cpuLevels(double loadRatio, std::optional<double> busy) {
    Level load = loadRatio >= cpuCritical ? Level::critical
                 : loadRatio >= cpuWarning ? Level::warning
                                           : Level::ok;
    // Without a busy figure there is nothing to temper the load, so the load level stands as the
    // overall one.
    if (!busy) return {load, std::nullopt, load};
    Level busyLevel = *busy >= cpuBusyCritical ? Level::critical
                      : *busy >= cpuBusyWarning ? Level::warning
                                                : Level::ok;
    return {load, busyLevel, std::min(load, busyLevel)};
}

// A value exactly on a threshold counts as reaching it, and critical must be tested first because
// such values pass the warning test too.
MachineLoad::Level MachineLoad::gpuLevel(double averagePercent) {
    if (averagePercent >= gpuCritical) return Level::critical;
    if (averagePercent >= gpuWarning) return Level::warning;
    return Level::ok;
}

// The smaller of a share of the disk and a fixed size. A line of 0.1 and 50 GB, say, would give 20
// GB on a 200 GB disk but stay at 50 GB on a 1 TB disk, so large disks aren't called full with
// plenty left.
double MachineLoad::diskLineBytes(DiskLine line, std::uint64_t total) {
    return std::min(line.fraction * static_cast<double>(total), static_cast<double>(line.bytes));
}

MachineLoad::Level MachineLoad::diskLevel(std::uint64_t available, std::uint64_t total) {
    auto free = static_cast<double>(available);
    // Strictly below: free space exactly on a line stays in the milder level.
    if (free < diskLineBytes(diskCritical, total)) return Level::critical;
    if (free < diskLineBytes(diskWarning, total)) return Level::warning;
    return Level::ok;
}

// Takes the 1, 2 and 4 scale that pressureLevel gives. The cutoffs are lower bounds, so 3 grades
// as warning and anything under 2 as ok.
MachineLoad::Level MachineLoad::memoryLevel(long pressure) {
    if (pressure >= 4) return Level::critical;
    if (pressure >= 2) return Level::warning;
    return Level::ok;
}

MachineLoad::Level MachineLoad::level() const {
    // Starting from ok means a sample with no readings grades as ok.
    Level highest = Level::ok;
    for (const Reading& r : readings) highest = std::max(highest, r.level);
    return highest;
}

std::vector<MachineLoad::Reading> MachineLoad::strained() const {
    std::vector<Reading> out;
    std::copy_if(readings.begin(), readings.end(), std::back_inserter(out),
                 [](const Reading& r) { return r.level != Level::ok; });
    return out;
}

// Gives a copy of the first match. Should a resource appear twice, later readings are ignored
// here, though level() and overloaded() still count them.
std::optional<MachineLoad::Reading> MachineLoad::reading(Resource resource) const {
    for (const Reading& r : readings)
        if (r.resource == resource) return r;
    return std::nullopt;
}

// A critical GPU or disk doesn't count; those get their own sentences in advice().
bool MachineLoad::overloaded() const {
    return anyAt(*this, {Resource::cpu, Resource::memory}, Level::critical);
}

std::string MachineLoad::advice() const {
    if (overloaded()) return std::string(overloadedText);
    std::vector<std::string> texts;
    // Past the early return neither the CPU nor memory is critical, so warning is the worst they
    // can be here.
    if (anyAt(*this, {Resource::cpu, Resource::memory}, Level::warning)) texts.emplace_back(moderationText);
    if (auto gpu = reading(Resource::gpu); gpu && gpu->level != Level::ok) texts.emplace_back(gpuText);
    if (auto disk = reading(Resource::disk)) {
        if (disk->level == Level::warning) texts.emplace_back(lowDiskText);
        if (disk->level == Level::critical) texts.emplace_back(fullDiskText);
    }
    // The room text appears only when nothing else was added, so it never contradicts a warning
    // about the GPU or disk.
    return texts.empty() ? std::string(roomText) : join(texts, " ");
}

std::string MachineLoad::report() const {
    std::vector<std::string> lines;
    for (const Reading& r : readings) {
        std::string line = std::string(name(r.resource)) + ": " + std::string(word(r.level)) + " (" + r.detail + ")";
        // An empty list is treated like an absent one, so no line ends in a bare "busiest: ".
        if (r.top && !r.top->empty()) line += "; busiest: " + join(*r.top, ", ");
        lines.push_back(std::move(line));
    }
    lines.push_back("Claude Code sessions on this computer: " + std::to_string(sessions) + ", " + std::to_string(busy) +
                    " mid-turn");
    // One line per reading in stored order, then the session line, a blank line and the advice.
    return join(lines, "\n") + "\n\n" + advice();
}

// Nothing when every reading is ok, which lets a caller stay silent. Otherwise strained readings
// are joined in stored order, each in the form "CPU critical: " plus its detail.
std::optional<std::string> MachineLoad::warning() const {
    std::vector<Reading> strainedReadings = strained();
    if (strainedReadings.empty()) return std::nullopt;
    std::vector<std::string> items;
    for (const Reading& r : strainedReadings)
        items.push_back(std::string(name(r.resource)) + " " + std::string(word(r.level)) + ": " + r.detail);
    return "This computer is under load (" + join(items, "; ") + "; " + std::to_string(sessions) +
           " Claude Code sessions, " + std::to_string(busy) + " mid-turn). " + advice();
}

std::string_view word(MachineLoad::Level level) {
    switch (level) {
        case Level::ok: return "ok";
        case Level::warning: return "warning";
        case Level::critical: return "critical";
    }
    return "ok";
}

// The range check must come before the cast, since the switches over Level expect one of its three
// values.
std::optional<MachineLoad::Level> levelFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<Level>(raw);
}

// These lower-case words are the JSON form: readingJSON writes them and resourceFromString reads
// them back. Changing one makes samples written earlier unreadable.
std::string_view toString(MachineLoad::Resource resource) {
    switch (resource) {
        case Resource::cpu: return "cpu";
        case Resource::gpu: return "gpu";
        case Resource::memory: return "memory";
        case Resource::disk: return "disk";
    }
    return "cpu";
}

// Compares against toString, so both directions share one table. The match is case-sensitive:
// "cpu" is found, the display form "CPU" is not.
std::optional<MachineLoad::Resource> resourceFromString(std::string_view raw) {
    for (Resource r : allResources)
        if (toString(r) == raw) return r;
    return std::nullopt;
}

// Display form for report() and warning(), kept apart from toString so that wording can change
// without touching the JSON.
std::string_view name(MachineLoad::Resource resource) {
    switch (resource) {
        case Resource::cpu: return "CPU";
        case Resource::gpu: return "GPU";
        case Resource::memory: return "Memory";
        case Resource::disk: return "Disk";
    }
    return "CPU";
}

}  // namespace vexo::wire
