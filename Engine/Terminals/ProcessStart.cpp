// Reading a process's start time from /proc.

#include "Terminals/ProcessStart.h"

#include "Base/FileIO.h"

#include <unistd.h>

#include <charconv>
#include <string>

namespace vexo::engine {

namespace {

// Reads the whole text as one number or gives nothing. Empty text, trailing characters ("12x"), a
// minus sign for an unsigned type and a value too large for T all fail, so callers never see a
// half-read field.
template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint64_t> startTicks(std::string_view statLine) {
    // The search runs from the right because a command name may itself hold ")": in "42 (a b) c))
    // S 1" the fields begin after the second of the two adjacent ones.
    const std::size_t close = statLine.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = statLine.substr(close + 1);
    // After the command name come the state (field 3) and then the others; start is field 22.
    for (int field = 3; field <= 22; ++field) {
        // Each pass drops the blanks before a field and then the field itself. Fields 3 to 21 are
        // only skipped; a line that ends sooner gives nothing.
        const std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(begin);
        const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        if (field == 22) return number<std::uint64_t>(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

std::optional<std::int64_t> bootTime(std::string_view procStat) {
    std::size_t at = 0;
    while (at < procStat.size()) {
        const std::size_t end = std::min(procStat.find('\n', at), procStat.size());
        const std::string_view line = procStat.substr(at, end - at);
        if (line.starts_with("btime ")) return number<std::int64_t>(line.substr(6));
        // On a last line without a newline, `end` was capped at the size, so this steps past it
        // and the loop ends.
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<base::Date> processStartTime(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::string stat;
    std::string system;
    try {
        stat = base::readTextFile("/proc/" + std::to_string(pid) + "/stat");
        system = base::readTextFile("/proc/stat");
    } catch (const base::FileError&) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> ticks = startTicks(stat);
    const std::optional<std::int64_t> boot = bootTime(system);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticks || !boot || perSecond <= 0) return std::nullopt;
    // Dividing as doubles keeps the fraction of a second: 987654 ticks at 100 per second are
    // 9876.54 seconds after boot.
    const auto sinceBoot = std::chrono::duration<double>(static_cast<double>(*ticks) / static_cast<double>(perSecond));
    return base::Date(std::chrono::seconds(*boot)) +
           std::chrono::duration_cast<base::Date::duration>(sinceBoot);
}

}  // namespace vexo::engine
