// The raw measurements the load sampler grades, behind one interface so grading runs on injected figures.
//
// `LoadSources` is owned by the sampler that measures with it; the sampler may call it from two threads
// at once, so an implementation keeps no unguarded state. `makeSystemLoadSources` gives this machine's
// sources: /proc, statvfs on the home folder and the Claude Code session registrations.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vexo::wire {

struct LoadAverages {
    double one = 0;
    double five = 0;
    double fifteen = 0;
    bool operator==(const LoadAverages&) const = default;
};

// Tick counts summed over all processors since boot: `busy` is time spent working, `total` adds idle time.
struct CPUTicks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
    bool operator==(const CPUTicks&) const = default;
};

// Process id to CPU time (user plus system) in nanoseconds.
using ProcessTimes = std::map<std::int32_t, std::uint64_t>;

struct MemoryInUse {
    std::uint64_t used = 0;
    std::uint64_t physical = 0;
    bool operator==(const MemoryInUse&) const = default;
};

struct DiskCapacity {
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    bool operator==(const DiskCapacity&) const = default;
};

struct SessionCount {
    std::int64_t count = 0;
    std::int64_t busy = 0;
    bool operator==(const SessionCount&) const = default;
};

class LoadSources {
public:
    virtual ~LoadSources() = default;

    virtual std::optional<LoadAverages> loadAverages() = 0;
    virtual int activeProcessorCount() = 0;
    virtual std::optional<CPUTicks> cpuTicks() = 0;
    // Nothing when the process list is empty or unreadable; processes whose usage is unreadable are left out.
    virtual std::optional<ProcessTimes> processTimes() = 0;
    virtual std::string processName(std::int32_t pid) = 0;
    // The highest current accelerator utilisation in percent, or nothing when none reports one.
    virtual std::optional<double> gpuUtilization() = 0;
    // The kernel's memory pressure level: 1 normal, 2 warning, 4 critical.
    virtual int memoryPressure() = 0;
    virtual std::optional<MemoryInUse> memoryInUse() = 0;
    // Bytes of swap in use, or nothing when it cannot be read.
    virtual std::optional<std::uint64_t> swapUsed() = 0;
    virtual std::optional<DiskCapacity> diskCapacity() = 0;
    virtual SessionCount sessions() = 0;
    // Monotonic time since boot; intervals between samples are measured on it.
    virtual std::chrono::nanoseconds uptime() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

struct SystemLoadPaths {
    std::filesystem::path proc = "/proc";
    std::filesystem::path home;  // empty: the user's home folder
};

std::unique_ptr<LoadSources> makeSystemLoadSources(SystemLoadPaths paths = {});

}  // namespace vexo::wire
