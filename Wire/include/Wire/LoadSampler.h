// MachineLoad::Sampler: measures the machine through `LoadSources` and grades the figures into a sample.
//
// CPU time and per-process CPU time are differences from the previous call and the GPU figure is an average
// over recent calls, so the sampler keeps a little state. One sampler per owner; any thread may call it, and
// two samples may run at once: the lock guards only the stored state, never a measurement or a sleep.
#pragma once

#include "Wire/LoadSources.h"
#include "Wire/MachineLoad.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vexo::wire {

class MachineLoad::Sampler {
public:
    explicit Sampler(std::unique_ptr<LoadSources> sources);

    MachineLoad sample();
    Reading cpuReading();
    std::optional<Reading> gpuReading();
    // CPU busy percent since the previous call; the first call measures a quarter of a second.
    std::optional<double> busyPercent();
    // The busiest processes since the previous call; nothing on the first call.
    std::optional<std::vector<std::string>> busiest();
    Reading memory();
    std::optional<Reading> disk();
    SessionCount sessions();

    // Grading of measured figures, kept apart from the measuring so it is testable on its own.
    static Reading cpuReading(LoadAverages averages, int processors, std::optional<double> busy,
                              std::optional<std::vector<std::string>> top);
    static Reading gpuReading(double average, std::size_t count);
    static Reading memoryReading(int pressure, std::optional<MemoryInUse> inUse, std::optional<std::uint64_t> swapUsed);
    static std::optional<Reading> diskReading(std::optional<DiskCapacity> capacity);

    static constexpr std::size_t gpuWindow = 6;
    static constexpr std::size_t busiestCount = 5;
    static constexpr std::chrono::seconds diskInterval{60};
    static constexpr std::chrono::milliseconds firstBusyInterval{250};

private:
    struct ProcessSnapshot {
        std::chrono::nanoseconds at;
        ProcessTimes ns;
    };
    struct DiskSnapshot {
        std::chrono::nanoseconds at;
        std::optional<Reading> reading;
    };

    std::optional<Reading> cachedDisk();

    std::unique_ptr<LoadSources> sources_;
    std::mutex lock_;
    std::deque<double> gpu_;
    std::optional<CPUTicks> ticks_;
    std::optional<ProcessSnapshot> processes_;
    std::optional<DiskSnapshot> diskReading_;
};

// A one-decimal ratio in the user's number format followed by "×" (0.94 -> "0.9×", 1.0 -> "1×").
std::string ratioText(double ratio);

}  // namespace vexo::wire
