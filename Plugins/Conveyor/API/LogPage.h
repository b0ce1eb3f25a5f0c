#pragma once

// A run's log as the service pages it: lines after a cursor, the next cursor, whether more lines
// are ready now and whether older ones were dropped. A page keeps the texts of its lines in one
// buffer of its own, so its lines are views into it; it moves but does not copy.
// Plain values, any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vexo::conveyor {

struct LogPage {
    struct Line {
        std::optional<std::string_view> job;
        double at = 0;  // milliseconds since 1970
        std::string_view data;
        friend bool operator==(const Line&, const Line&) = default;
    };

    std::vector<Line> lines;
    std::int64_t next = 0;   // the cursor of the following request
    bool more = false;       // further lines are ready now
    bool truncated = false;  // lines older than this page are gone

    LogPage() = default;
    LogPage(LogPage&&) noexcept = default;
    LogPage& operator=(LogPage&&) noexcept = default;

    // An answer's bytes as a page: a required member that is missing, null or of another type
    // throws DecodingError. A page as the service writes it is read straight from the parser's
    // cursor; anything else is decoded through a tree, with the same result.
    static LogPage decode(std::span<const std::uint8_t> bytes);

private:
    std::unique_ptr<char[]> texts_;
};

}  // namespace vexo::conveyor
