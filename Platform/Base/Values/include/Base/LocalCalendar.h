#pragma once

// Wall-clock dates and times of this computer's time zone as the C library knows it (TZ, else
// /etc/localtime), on the Gregorian calendar. A `LocalZone` reads the zone when it is made, so a
// computation that makes one sees the zone as it is now; UTC offsets come from the C library,
// whose zone data is current where ICU's may be older. Any thread (the environment must not change
// while another thread reads it).

#include "Base/Dates.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace vexo::base {

// A day of the calendar, without a zone.
struct CivilDay {
    std::int64_t year = 1970;
    int month = 1;  // 1 ... 12
    int day = 1;    // 1 ... 31

    friend auto operator<=>(const CivilDay&, const CivilDay&) = default;
};

// Days after 1970-01-01 (negative before it).
std::int64_t daysSinceEpoch(CivilDay day);
CivilDay civilDay(std::int64_t daysSinceEpoch);
CivilDay addDays(CivilDay day, std::int64_t days);
// 1 = Sunday ... 7 = Saturday.
int weekday(CivilDay day);

// What the local clock shows at an instant.
struct LocalTime {
    CivilDay day;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 5;  // 1 = Sunday ... 7 = Saturday
    std::int64_t offset = 0;  // seconds east of UTC
};

class LocalZone {
public:
    // Reads the zone's current setting (tzset).
    LocalZone();

    // The local clock's reading at the date (whole seconds; a fraction is dropped).
    LocalTime at(Date date) const;
    // The instant at which the local clock shows the day and time. A time that a change of the
    // clock skips gives the first instant after the gap; a time the clock shows twice gives its
    // first occurrence. Nothing for fields out of range (hour 0 ... 23, minute and second 0 ... 59)
    // or a result `Date` cannot hold.
    std::optional<Date> date(CivilDay day, int hour, int minute, int second) const;
    // The first instant of the day (midnight, or the end of a gap that swallows it).
    std::optional<Date> startOfDay(CivilDay day) const { return date(day, 0, 0, 0); }
    // Seconds east of UTC at the instant.
    std::int64_t offset(std::int64_t secondsSinceEpoch) const;
    // The zone's abbreviation at the date ("CET", "CEST"); empty when it has none.
    std::string abbreviation(Date date) const;
};

}  // namespace vexo::base
