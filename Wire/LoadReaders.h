// Readers of this machine's load figures: /proc files under a given root, the home volume and the
// Claude Code session registrations. Each returns nothing (or a neutral value) when its source is
// missing or unreadable, so a sample always completes.
#pragma once

#include "Wire/LoadSources.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::wire::loadreaders {

// A whole file, or nothing when it cannot be read.
std::optional<std::string> readQuietly(const std::filesystem::path& path);

// /proc/loadavg
std::optional<LoadAverages> parseLoadAverages(std::string_view text);
std::optional<LoadAverages> readLoadAverages(const std::filesystem::path& proc);

// /proc/stat: the "cpu" line's ticks and the number of "cpuN" lines.
std::optional<CPUTicks> parseCPUTicks(std::string_view text);
int parseProcessorCount(std::string_view text);
std::optional<CPUTicks> readCPUTicks(const std::filesystem::path& proc);
int readProcessorCount(const std::filesystem::path& proc);

// /proc/<pid>/stat, /proc/<pid>/comm and /proc/<pid>/cmdline
inline constexpr std::size_t processLimit = 8192;
std::optional<std::uint64_t> parseProcessTicks(std::string_view text);
std::optional<ProcessTimes> readProcessTimes(const std::filesystem::path& proc, long ticksPerSecond);
std::string readProcessName(const std::filesystem::path& proc, std::int32_t pid);

// /proc/pressure/memory, else /proc/meminfo
struct PressureStall {
    double some = 0;  // avg10 of "some", percent of time
    double full = 0;  // avg10 of "full"
};
std::optional<PressureStall> parsePressureStall(std::string_view text);
struct MemInfo {
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> available;
    std::optional<std::uint64_t> swapTotal;
    std::optional<std::uint64_t> swapFree;
};
MemInfo parseMemInfo(std::string_view text);
int pressureLevel(const PressureStall& stall);
int pressureLevel(const MemInfo& info);
int readMemoryPressure(const std::filesystem::path& proc);
std::optional<MemoryInUse> memoryInUse(const MemInfo& info);
std::optional<std::uint64_t> swapUsed(const MemInfo& info);
MemInfo readMemInfo(const std::filesystem::path& proc);

// statvfs of the volume holding `folder`
std::optional<DiskCapacity> readDiskCapacity(const std::filesystem::path& folder);

// Claude Code session registrations: <config>/sessions/*.json; the folder is empty when neither
// a config folder nor a home folder is known.
std::filesystem::path sessionRegistryFolder(const char* configDir, const std::filesystem::path& home);
bool processIsLive(std::int32_t pid);
SessionCount countSessions(const std::filesystem::path& folder,
                           const std::function<bool(std::int32_t)>& isLive = processIsLive);

}  // namespace vexo::wire::loadreaders
