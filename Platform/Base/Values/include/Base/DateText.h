#pragma once

// Dates as a person reads them, in ICU's default locale (the C and POSIX locales read as US
// English) and in this computer's time zone: the UTC offset at each date comes from the C library
// (Base/LocalCalendar.h), the words, patterns and week rules from ICU. Nothing is cached across
// changes of the zone; formatters are kept per thread and locale. Any thread.

#include "Base/Dates.h"

#include <array>
#include <string>

namespace vexo::base {

// The time of day in the locale's short style: "9:00 AM" (with U+202F before the marker) in US
// English, "09:00" in British English.
std::string shortTime(Date date);
// A time of day (hour 0 ... 23, minute 0 ... 59) in the short style, without a date or zone.
std::string shortTimeOfDay(int hour, int minute);
// An abbreviated date and a short time: "Jan 5, 2026, 9:00 AM".
std::string abbreviatedDateTime(Date date);
// An abbreviated date and a time with seconds: "Jan 5, 2026, 9:00:15 AM".
std::string abbreviatedDateTimeSeconds(Date date);
// Abbreviated month, day, hour (with an abbreviated day-period marker where the locale uses one)
// and minute in the locale's arrangement, without a year: "Jan 5, 9:00 AM", "5 Jan, 09:00".
std::string monthDayTime(Date date);
// The abbreviated weekday, month, day, hour (with an abbreviated day-period marker where the
// locale uses one) and minute: "Mon, Jan 5, 9:00 AM".
std::string weekdayMonthDayTime(Date date);
// A numeric date and a short time: "1/5/2026, 9:00 AM".
std::string numericDateTime(Date date);
// The time of day as a fixed 24-hour clock, "HH:mm:ss" in every locale: "09:00:07".
std::string clockTime(Date date);
// The abbreviated weekday name: "Mon".
std::string abbreviatedWeekday(Date date);
// The short weekday symbols, Sunday first: "Sun", "Mon" ...
std::array<std::string, 7> shortWeekdaySymbols();
// The very short (narrow) weekday symbols, Sunday first: "S", "M", "T" ...
std::array<std::string, 7> veryShortWeekdaySymbols();
// The full weekday names, Sunday first: "Sunday", "Monday" ...
std::array<std::string, 7> weekdaySymbols();
// The first day of the locale's week: 1 = Sunday ... 7 = Saturday.
int firstWeekday();
// The date relative to `now` in whole units of the largest that fits, named where the language
// has a word: "in 2 hours", "tomorrow", "5 minutes ago", "now".
std::string relativeDate(Date date, Date now);
// The same unit as `relativeDate`, always as a count with the locale's abbreviated unit: "2 hr.
// ago", "in 3 days", "1 day ago" (never "yesterday").
std::string abbreviatedRelativeDate(Date date, Date now);

// Makes the named locale ("en_GB") ICU's default for the life of a test, then restores the one
// before it. Main thread of the test, with no other thread formatting meanwhile.
class LocaleForTesting {
public:
    explicit LocaleForTesting(const std::string& name);
    ~LocaleForTesting();
    LocaleForTesting(const LocaleForTesting&) = delete;
    LocaleForTesting& operator=(const LocaleForTesting&) = delete;

private:
    std::string previous_;
};

}  // namespace vexo::base
