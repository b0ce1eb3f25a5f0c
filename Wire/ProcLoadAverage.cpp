// Load averages from /proc/loadavg.
#include "LoadReaders.h"

#include <charconv>
#include <cmath>

namespace vexo::wire::loadreaders {

namespace {

// Moves the view past the number it reads, so repeated calls walk along the line. from_chars also
// accepts "inf" and "nan", hence the finite check.
std::optional<double> nextNumber(std::string_view& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value) || value < 0) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}  // namespace

// The calls must stay in this order. From "0.52 0.58 0.59 1/467 12345" it takes the first three
// numbers and leaves the rest unread.
std::optional<LoadAverages> parseLoadAverages(std::string_view text) {
    auto one = nextNumber(text);
    auto five = nextNumber(text);
    auto fifteen = nextNumber(text);
    if (!one || !five || !fifteen) return std::nullopt;
    return LoadAverages{*one, *five, *fifteen};
}

std::optional<LoadAverages> readLoadAverages(const std::filesystem::path& proc) {
    auto text = readQuietly(proc / "loadavg");
    return text ? parseLoadAverages(*text) : std::nullopt;
}

}  // namespace vexo::wire::loadreaders
