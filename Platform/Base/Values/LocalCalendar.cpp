// Civil days and the local zone's wall clock: day arithmetic, and wall times to instants with the
// rules for skipped and repeated times.

#include "Base/LocalCalendar.h"

#include <time.h>

#include <chrono>
#include <limits>

namespace vexo::base {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

// Whole seconds `Date` can hold, with a day's margin for zone offsets.
constexpr std::int64_t firstSecond = std::numeric_limits<std::int64_t>::min() / 1'000'000'000 + secondsPerDay;
constexpr std::int64_t lastSecond = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - secondsPerDay;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// The civil-from-days and days-from-civil algorithms on 400-year eras of the Gregorian calendar.
std::int64_t daysSinceEpoch(CivilDay day) {
    std::int64_t year = day.year - (day.month <= 2);
    std::int64_t era = floorDiv(year, 400);
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t month = day.month;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day.day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDay civilDay(std::int64_t days) {
    days += 719468;
    std::int64_t era = floorDiv(days, 146097);
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return CivilDay{yearOfEra + era * 400 + (month <= 2), month, day};
}

CivilDay addDays(CivilDay day, std::int64_t days) { return civilDay(daysSinceEpoch(day) + days); }

int weekday(CivilDay day) {
    // 1970-01-01 was a Thursday (5).
    std::int64_t days = daysSinceEpoch(day);
    return static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
}

LocalZone::LocalZone() { ::tzset(); }

std::int64_t LocalZone::offset(std::int64_t seconds) const {
    time_t whole = static_cast<time_t>(seconds);
    struct tm fields {};
    if (!::localtime_r(&whole, &fields)) return 0;
    return fields.tm_gmtoff;
}

std::string LocalZone::abbreviation(Date date) const {
    time_t whole = static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count());
    struct tm fields {};
    if (!::localtime_r(&whole, &fields) || !fields.tm_zone) return {};
    return fields.tm_zone;
}

LocalTime LocalZone::at(Date date) const {
    auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    time_t whole = static_cast<time_t>(seconds);
    struct tm fields {};
    LocalTime local;
    if (!::localtime_r(&whole, &fields)) {
        // Only for dates the C library cannot convert: read them in UTC.
        std::int64_t days = floorDiv(seconds, secondsPerDay);
        std::int64_t rest = seconds - days * secondsPerDay;
        local.day = civilDay(days);
        local.hour = static_cast<int>(rest / 3600);
        local.minute = static_cast<int>(rest / 60 % 60);
        local.second = static_cast<int>(rest % 60);
        local.weekday = weekday(local.day);
        return local;
    }
    local.day = CivilDay{static_cast<std::int64_t>(fields.tm_year) + 1900, fields.tm_mon + 1, fields.tm_mday};
    local.hour = fields.tm_hour;
    local.minute = fields.tm_min;
    local.second = std::min(fields.tm_sec, 59);
    local.weekday = fields.tm_wday + 1;
    local.offset = fields.tm_gmtoff;
    return local;
}

std::optional<Date> LocalZone::date(CivilDay day, int hour, int minute, int second) const {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    if (day.year < -1'000'000 || day.year > 1'000'000) return std::nullopt;
    // The wall time read as if it were UTC; the instant lies one zone offset away from it.
    std::int64_t wall = daysSinceEpoch(day) * secondsPerDay + hour * 3600 + minute * 60 + second;
    if (wall < firstSecond || wall > lastSecond) return std::nullopt;
    auto shows = [&](std::int64_t instant, std::int64_t offsetThere) { return instant + offsetThere == wall; };
    auto toDate = [](std::int64_t seconds) { return Date{std::chrono::seconds{seconds}}; };

    // With the offset in force a day before, the candidate is the earliest the wall time can be.
    std::int64_t before = offset(wall - secondsPerDay);
    std::int64_t early = wall - before;
    if (shows(early, offset(early))) return toDate(early);
    std::int64_t after = offset(wall + secondsPerDay);
    std::int64_t late = wall - after;
    if (shows(late, offset(late))) return toDate(late);

    // In a gap: the clock jumped from before the wall time to after it. The first instant after
    // the gap is the change itself, found between the two candidates.
    std::int64_t low = std::min(early, late);
    std::int64_t high = std::max(early, late);
    std::int64_t lowOffset = offset(low);
    if (offset(high) == lowOffset) return std::nullopt;
    while (high - low > 1) {
        std::int64_t middle = low + (high - low) / 2;
        if (offset(middle) == lowOffset) low = middle;
        else high = middle;
    }
    return toDate(high);
}

}  // namespace vexo::base
