// Memory pressure, memory in use and swap from /proc/pressure/memory and /proc/meminfo.
#include "LoadReaders.h"

#include <charconv>
#include <cmath>

namespace vexo::wire::loadreaders {

namespace {

// The kernel's pressure levels as the grading reads them.
constexpr int normalLevel = 1;
// Must agree with MachineLoad::memoryLevel, which turns 2 into warning and 4 into critical.
constexpr int warningLevel = 2;
constexpr int criticalLevel = 4;

// Stall shares (percent of the last 10 seconds) at which memory is strained: some task waiting on
// memory a tenth of the time, or every task stalled together a tenth of the time.
constexpr double someWarning = 10;
constexpr double fullCritical = 10;

// Without stall figures: the share of memory still available.
constexpr double availableWarning = 0.15;
// Shares are fractions of 1, unlike the stall figures above, which are percentages.
constexpr double availableCritical = 0.05;

// The number must follow the key directly. For "some avg10=12.50 avg60=3.00" and the key "avg10=",
// parsing stops at the space and gives 12.5.
std::optional<double> fieldValue(std::string_view line, std::string_view key) {
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    double value = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> kilobytes(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string_view::npos) {
        // Accepts the key only at the start of a line; a match inside a longer name is stepped
        // over and the search goes on.
        if (at == 0 || text[at - 1] == '\n') break;
        at += key.size();
    }
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + key.size());
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Tested before multiplying, since the product would otherwise wrap. The figure is in
    // kilobytes, so 16384 becomes 16777216 bytes.
    if (error != std::errc() || value > UINT64_MAX / 1024) return std::nullopt;
    return value * 1024;
}

}  // namespace

std::optional<PressureStall> parsePressureStall(std::string_view text) {
    std::optional<double> some;
    std::optional<double> full;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.starts_with("some ")) some = fieldValue(line, "avg10=");
        if (line.starts_with("full ")) full = fieldValue(line, "avg10=");
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    // The "some" figure is required, and without it the caller falls back to memory shares. A
    // missing "full" figure counts as no full stall.
    if (!some) return std::nullopt;
    return PressureStall{*some, full.value_or(0)};
}

// Each field is looked up separately, so one missing line leaves only that field empty.
MemInfo parseMemInfo(std::string_view text) {
    MemInfo info{
        .total = kilobytes(text, "MemTotal:"),
        .available = kilobytes(text, "MemAvailable:"),
        .swapTotal = kilobytes(text, "SwapTotal:"),
        .swapFree = kilobytes(text, "SwapFree:"),
    };
    return info;
}

// The full stall is tested first, so it decides whenever it reaches its line: some 25 with full 3
// is a warning, some 12 with full 10 is critical.
int pressureLevel(const PressureStall& stall) {
    if (stall.full >= fullCritical) return criticalLevel;
    if (stall.some >= someWarning) return warningLevel;
    return normalLevel;
}

int pressureLevel(const MemInfo& info) {
    // Unknown figures grade as normal instead of raising an alarm, and the zero test keeps the
    // division below defined.
    if (!info.total || !info.available || *info.total == 0) return normalLevel;
    double share = static_cast<double>(*info.available) / static_cast<double>(*info.total);
    // With 1 GB available of 16 the share is 0.0625: not under 0.05, but under 0.15, so a warning.
    if (share < availableCritical) return criticalLevel;
    if (share < availableWarning) return warningLevel;
    return normalLevel;
}

// Stall figures come first because they measure actual waiting. If the pressure file can't be read
// or has no usable "some" line, the available share decides.
int readMemoryPressure(const std::filesystem::path& proc) {
    if (auto text = readQuietly(proc / "pressure" / "memory"))
        if (auto stall = parsePressureStall(*text)) return pressureLevel(*stall);
    return pressureLevel(readMemInfo(proc));
}

std::optional<MemoryInUse> memoryInUse(const MemInfo& info) {
    // The subtraction is unsigned, so an available figure above the total would wrap to a huge
    // number; it gives nothing instead.
    if (!info.total || !info.available || *info.available > *info.total) return std::nullopt;
    return MemoryInUse{*info.total - *info.available, *info.total};
}

// A machine without swap, with both figures 0, reports 0 bytes used; nothing means the figures are
// missing or inconsistent.
std::optional<std::uint64_t> swapUsed(const MemInfo& info) {
    if (!info.swapTotal || !info.swapFree || *info.swapFree > *info.swapTotal) return std::nullopt;
    return *info.swapTotal - *info.swapFree;
}

// An unreadable file gives empty fields, which pressureLevel grades as normal and the two
// functions above answer with nothing.
MemInfo readMemInfo(const std::filesystem::path& proc) {
    auto text = readQuietly(proc / "meminfo");
    return text ? parseMemInfo(*text) : MemInfo{};
}

}  // namespace vexo::wire::loadreaders
