// Host CPU ticks and the processor count from /proc/stat.
#include "LoadReaders.h"

#include <charconv>
#include <vector>

namespace vexo::wire::loadreaders {

namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::vector<std::uint64_t> counters(std::string_view rest) {
    std::vector<std::uint64_t> out;
    while (true) {
        std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc()) return {};
        out.push_back(value);
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        if (!rest.empty() && rest.front() != ' ') return {};
    }
    return out;
}

bool isProcessorLine(std::string_view line) {
    if (!line.starts_with("cpu") || line.size() < 4) return false;
    std::size_t digits = line.find_first_not_of("0123456789", 3);
    return digits != 3 && digits != std::string_view::npos && line[digits] == ' ';
}

}  // namespace

// Fields: user nice system idle iowait irq softirq steal (guest time is already inside user and nice).
// Waiting for input and output is idle time; interrupt handling and stolen time are time the cores were not free.
std::optional<CPUTicks> parseCPUTicks(std::string_view text) {
    for (std::string_view line : lines(text)) {
        if (!line.starts_with("cpu ")) continue;
        std::vector<std::uint64_t> n = counters(line.substr(4));
        if (n.size() < 4) return std::nullopt;
        n.resize(std::max<std::size_t>(n.size(), 8), 0);
        std::uint64_t busy = n[0] + n[1] + n[2] + n[5] + n[6] + n[7];
        std::uint64_t idle = n[3] + n[4];
        return CPUTicks{busy, busy + idle};
    }
    return std::nullopt;
}

int parseProcessorCount(std::string_view text) {
    int count = 0;
    for (std::string_view line : lines(text))
        if (isProcessorLine(line)) ++count;
    return count;
}

std::optional<CPUTicks> readCPUTicks(const std::filesystem::path& proc) {
    auto text = readQuietly(proc / "stat");
    return text ? parseCPUTicks(*text) : std::nullopt;
}

int readProcessorCount(const std::filesystem::path& proc) {
    auto text = readQuietly(proc / "stat");
    return text ? parseProcessorCount(*text) : 0;
}

}  // namespace vexo::wire::loadreaders
