// When schedule triggers are due: At a Time once, Every Hour at a minute, Every Week at a time on
// chosen weekdays, each strictly after a given instant, on the local wall clock. A wall time the
// clock skips resolves to the first instant after the gap, one it shows twice to the first time
// (Base/LocalCalendar.h), so an hourly trigger does not fire again in a repeated hour.

#include "Model/Automation.h"

#include "Base/DateText.h"
#include "Base/LocalCalendar.h"

#include <algorithm>

namespace vexo::clockwork {

namespace {

// More wall hours than any day holds, so a search always meets the next one.
constexpr int hoursSearched = 50;

std::optional<Date> nextHourly(Date after, std::int64_t minute, const base::LocalZone& zone) {
    if (minute < 0 || minute > 59) return std::nullopt;
    base::LocalTime local = zone.at(after);
    base::CivilDay day = local.day;
    int hour = local.hour;
    for (int step = 0; step < hoursSearched; ++step) {
        std::optional<Date> candidate = zone.date(day, hour, static_cast<int>(minute), 0);
        if (candidate && *candidate > after) return candidate;
        if (++hour == 24) {
            hour = 0;
            day = base::addDays(day, 1);
        }
    }
    return std::nullopt;
}

std::optional<Date> nextWeekly(Date after, std::int64_t minuteOfDay, const NodeValue::Days& days,
                               const base::LocalZone& zone) {
    if (minuteOfDay < 0 || minuteOfDay > 1439) return std::nullopt;
    base::CivilDay first = zone.at(after).day;
    // Eight days: the day of `after` and the same weekday a week later.
    for (int offset = 0; offset <= 7; ++offset) {
        base::CivilDay day = base::addDays(first, offset);
        if (!days.contains(base::weekday(day))) continue;
        std::optional<Date> candidate =
            zone.date(day, static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60), 0);
        if (candidate && *candidate > after) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Date> Node::due(Date after) const { return due(after, base::LocalZone()); }

std::optional<Date> Node::due(Date after, const base::LocalZone& zone) const {
    switch (kind) {
    case Kind::once: {
        auto found = values.find("at");
        const Date* at = found == values.end() ? nullptr : found->second.asDate();
        if (at && *at > after) return *at;
        return std::nullopt;
    }
    case Kind::hourly: return nextHourly(after, number("at", 0), zone);
    case Kind::weekly: {
        auto at = values.find("at");
        auto days = values.find("days");
        if (at == values.end() || days == values.end()) return std::nullopt;
        const std::int64_t* minute = at->second.asNumber();
        const NodeValue::Days* weekdays = days->second.asDays();
        if (!minute || !weekdays) return std::nullopt;
        return nextWeekly(after, *minute, *weekdays, zone);
    }
    default: return std::nullopt;
    }
}

std::optional<Date> Automation::due() const { return due(base::LocalZone()); }

std::optional<Date> Automation::due(const base::LocalZone& zone) const {
    if (!enabled) return std::nullopt;
    std::optional<Date> earliest;
    for (const Node& step : nodes) {
        std::optional<Date> next = step.due(settled, zone);
        if (next && (!earliest || *next < *earliest)) earliest = next;
    }
    return earliest;
}

std::array<int, 7> Automation::weekOrder() {
    int first = base::firstWeekday();
    std::array<int, 7> order{};
    for (int k = 0; k < 7; ++k) order[static_cast<std::size_t>(k)] = (first - 1 + k) % 7 + 1;
    return order;
}

}  // namespace vexo::clockwork
