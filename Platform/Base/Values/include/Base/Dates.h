#pragma once

// Dates as the system stores and shows them: ISO 8601 internet date-times, seconds since the
// reference date 2001-01-01T00:00:00Z, and the local form of log lines. Pure functions, any thread.
// The current time is never read here: callers pass it (only the runtime's Clock reads the time).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::base {

using Date = std::chrono::system_clock::time_point;

// Whether an ISO 8601 reader wants a fraction of a second ("12:30:45.123Z").
enum class FractionalSeconds {
    optional,   // both forms read
    required,   // only "12:30:45.123Z" reads
    forbidden,  // only "12:30:45Z" reads
};

// Reads "2026-12-14T08:40:32Z", "2026-12-14T08:40:32.123Z", "...+02:00" or "...+0200".
// Strict: four-digit year, two-digit fields, an upper-case "T", and a zone designator ("Z" or a
// signed offset) are required; any other text gives nothing. Fractions keep up to nanoseconds.
// Dates outside what `Date` holds (about 1678 to 2262) give nothing.
std::optional<Date> parseISO8601(std::string_view text,
                                 FractionalSeconds fraction = FractionalSeconds::optional);

struct ISO8601Format {
    bool milliseconds = false;  // "2026-12-14T08:40:32.123Z" instead of "2026-12-14T08:40:32Z"
};

// Writes the date in UTC with "Z"; smaller units are cut off, never rounded up.
std::string formatISO8601(Date date, ISO8601Format format = {});

// Local time with milliseconds and the local offset, "2026-12-14T09:40:32.123+01:00", or "Z" when
// the offset is zero. The offset comes from the C library (localtime_r, so TZ is honoured).
std::string formatISO8601Local(Date date);

// Local time without an offset, "2026-12-14T09:40:32" (the freedesktop Trash's DeletionDate).
std::string formatLocalDateTime(Date date);

// Seconds since 2001-01-01T00:00:00Z, with a fraction; earlier dates are negative.
double secondsSinceReferenceDate(Date date);

// The inverse; nothing for a value that is not finite or lies outside what `Date` holds.
std::optional<Date> dateFromReferenceSeconds(double seconds);

}  // namespace vexo::base
