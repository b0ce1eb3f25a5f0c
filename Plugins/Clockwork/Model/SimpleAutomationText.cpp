// The simple form's texts and times: its schedule sentence, times of day, dates near now, and the
// next instant at a time of day.

#include "Model/SimpleAutomation.h"

#include "Base/DateText.h"
#include "Base/LocalCalendar.h"

#include <chrono>
#include <cstdio>

namespace vexo::clockwork {

namespace {

// Turns a form's minutes and dates into display text and finds the next instant at a time of day.
// summary builds on time and when, while nextTime supplies the date that apply stores for a
// one-time run without one. Days are compared in the local zone.
constexpr std::int64_t minutesPerDay = 1440;

// Wraps in both directions: 1500 becomes 60 and -30 becomes 1410.
std::int64_t dayMinute(std::int64_t minute) { return ((minute % minutesPerDay) + minutesPerDay) % minutesPerDay; }

}  // namespace

Date SimpleAutomation::nextTime(std::int64_t minute, Date from) {
    if (minute < 0 || minute >= minutesPerDay) return from;
    base::LocalZone zone;
    // One second earlier, so that with the strict comparison below a time equal to `from` still
    // counts.
    Date after = from - std::chrono::seconds(1);
    base::CivilDay day = zone.at(after).day;
    // At midnight the day of `after` is yesterday, so offset 1 is then today. A day on which the
    // zone gives no such time is passed over.
    for (int offset = 0; offset <= 2; ++offset) {
        std::optional<Date> candidate =
            zone.date(base::addDays(day, offset), static_cast<int>(minute / 60), static_cast<int>(minute % 60), 0);
        if (candidate && *candidate > after) return *candidate;
    }
    return from;
}

std::string SimpleAutomation::time(std::int64_t minute) {
    std::int64_t m = dayMinute(minute);
    return base::shortTimeOfDay(static_cast<int>(m / 60), static_cast<int>(m % 60));
}

std::string SimpleAutomation::when(Date date, Date now) {
    base::LocalZone zone;
    // Counts calendar days, not spans of 24 hours: 00:10 seen from 23:50 is already "Tomorrow".
    std::int64_t days = base::daysSinceEpoch(zone.at(date).day) - base::daysSinceEpoch(zone.at(now).day);
    std::string time = base::shortTime(date);
    if (days == 0) return "Today " + time;
    if (days == 1) return "Tomorrow " + time;
    if (days == -1) return "Yesterday " + time;
    // 518400 seconds are six days, taken in both directions, so a recent past date shows its
    // weekday too.
    if (std::chrono::abs(date - now) < std::chrono::seconds(518400)) return base::abbreviatedWeekday(date) + " " + time;
    return base::monthDayTime(date);
}

std::string SimpleAutomation::summary(Date now) const {
    std::string at = time(minute);
    switch (repeats) {
    case Repeat::once: return once ? "Once, " + when(*once, now) : "Once at " + at;
    case Repeat::hourly: {
        std::int64_t past = ((minute % 60) + 60) % 60;
        if (past == 0) return "Every hour, on the hour";
        char text[8];
        std::snprintf(text, sizeof text, "%02d", static_cast<int>(past));
        return std::string("Every hour at :") + text;
    }
    case Repeat::daily: return "Daily at " + at;
    case Repeat::weekdays: return "Weekdays at " + at;
    case Repeat::weekly: {
        std::array<std::string, 7> symbols = base::shortWeekdaySymbols();
        std::string chosen;
        for (int day : Automation::weekOrder()) {
            if (!days.contains(day)) continue;
            // Days count from 1 and the array from 0, so day 1 takes index 0.
            chosen += (chosen.empty() ? "" : ", ") + symbols[static_cast<std::size_t>(day - 1)];
        }
        return "Weekly on " + (chosen.empty() ? std::string("\u2014") : chosen) + " at " + at;
    }
    }
    return {};
}

}  // namespace vexo::clockwork
