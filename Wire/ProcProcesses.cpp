// Per-process CPU time and process names from /proc/<pid>.
#include "LoadReaders.h"

#include <charconv>
#include <dirent.h>
#include <vector>

namespace vexo::wire::loadreaders {

namespace {

std::optional<std::int32_t> processID(std::string_view name) {
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// Up to `processLimit` ids, as one fixed table of ids would hold.
std::vector<std::int32_t> listProcesses(const std::filesystem::path& proc) {
    std::vector<std::int32_t> pids;
    DIR* folder = ::opendir(proc.c_str());
    if (!folder) return pids;
    while (dirent* entry = ::readdir(folder)) {
        if (auto pid = processID(entry->d_name)) pids.push_back(*pid);
        if (pids.size() == processLimit) break;
    }
    ::closedir(folder);
    return pids;
}

std::uint64_t ticksToNanoseconds(std::uint64_t ticks, long ticksPerSecond) {
    auto hz = static_cast<std::uint64_t>(ticksPerSecond);
    return ticks / hz * 1'000'000'000 + ticks % hz * 1'000'000'000 / hz;
}

}  // namespace

// The name in parentheses may hold spaces and parentheses itself, so fields are counted after the last ')'.
// utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
std::optional<std::uint64_t> parseProcessTicks(std::string_view text) {
    std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    std::uint64_t sum = 0;
    for (int field = 3; field <= 15; ++field) {
        std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(start);
        std::size_t end = std::min(rest.find(' '), rest.size());
        if (field >= 14) {
            std::uint64_t value = 0;
            auto [last, error] = std::from_chars(rest.data(), rest.data() + end, value);
            if (error != std::errc() || last != rest.data() + end) return std::nullopt;
            sum += value;
        }
        rest.remove_prefix(end);
    }
    return sum;
}

std::optional<ProcessTimes> readProcessTimes(const std::filesystem::path& proc, long ticksPerSecond) {
    if (ticksPerSecond <= 0) return std::nullopt;
    std::vector<std::int32_t> pids = listProcesses(proc);
    if (pids.empty()) return std::nullopt;
    ProcessTimes times;
    for (std::int32_t pid : pids) {
        auto text = readQuietly(proc / std::to_string(pid) / "stat");
        if (!text) continue;
        if (auto ticks = parseProcessTicks(*text)) times[pid] = ticksToNanoseconds(*ticks, ticksPerSecond);
    }
    return times;
}

// The kernel keeps 15 bytes of a program's name; a name cut there is completed from the program's
// path when that path's last part begins with it.
std::string readProcessName(const std::filesystem::path& proc, std::int32_t pid) {
    std::filesystem::path folder = proc / std::to_string(pid);
    std::string name = readQuietly(folder / "comm").value_or("");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (name.size() != 15) return name;
    std::string command = readQuietly(folder / "cmdline").value_or("");
    std::string program = command.substr(0, command.find('\0'));
    std::string last = program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1);
    if (last.size() > name.size() && last.starts_with(name)) return last.substr(0, 256);
    return name;
}

}  // namespace vexo::wire::loadreaders
