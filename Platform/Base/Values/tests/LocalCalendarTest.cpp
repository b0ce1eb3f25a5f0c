// Tests of civil days and the local zone's wall clock, across the changes of daylight saving time.

#include "Base/LocalCalendar.h"

#include <gtest/gtest.h>

#include "TestSupport/ScopedEnvironment.h"

namespace vexo::base {
namespace {

using vexo::testing::ScopedEnvironment;

// Checks arithmetic on plain calendar days, then conversion in both directions between instants
// and the local wall clock. The day tests need no time zone, while the zone tests set TZ first and
// build a LocalZone afterwards, so that order must stay. Expected instants are written as UTC
// texts and go through calendarInstant, which dereferences the parse result directly and so needs
// a valid text.
Date calendarInstant(std::string_view text) { return *parseISO8601(text); }

TEST(LocalCalendar, CivilDaysCountAndStepAcrossMonthsYearsAndLeapDays) {
    EXPECT_EQ(daysSinceEpoch({1970, 1, 1}), 0);
    // 56 years of 365 days make 20440, and the 14 leap days from 1972 to 2024 bring it to 20454.
    EXPECT_EQ(daysSinceEpoch({2026, 1, 1}), 20454);
    EXPECT_EQ(daysSinceEpoch({1969, 12, 31}), -1);
    EXPECT_EQ(civilDay(20454), (CivilDay{2026, 1, 1}));
    EXPECT_EQ(addDays({2024, 2, 28}, 1), (CivilDay{2024, 2, 29}));
    EXPECT_EQ(addDays({2026, 2, 28}, 1), (CivilDay{2026, 3, 1}));
    EXPECT_EQ(addDays({2026, 12, 31}, 1), (CivilDay{2027, 1, 1}));
    // 1600 is divisible by 400, so it keeps its 29 February although it is a century year.
    EXPECT_EQ(addDays({1600, 3, 1}, -1), (CivilDay{1600, 2, 29}));
    // Weekdays count from 1 for Sunday. The 1969 case below has a negative day number, where a
    // plain remainder would give the wrong weekday.
    EXPECT_EQ(weekday({2026, 3, 29}), 1);  // a Sunday
    EXPECT_EQ(weekday({2026, 3, 30}), 2);
    EXPECT_EQ(weekday({1969, 12, 31}), 4);
}

TEST(LocalCalendar, ReadsTheClockOfTheZoneSetNow) {
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    LocalTime summer = LocalZone().at(calendarInstant("2026-07-01T10:15:30Z"));
    EXPECT_EQ(summer.day, (CivilDay{2026, 7, 1}));
    EXPECT_EQ(summer.hour, 12);
    EXPECT_EQ(summer.minute, 15);
    EXPECT_EQ(summer.second, 30);
    EXPECT_EQ(summer.weekday, 4);
    // The offset is in seconds east of UTC: two hours of summer time, which turn 10:15 into 12:15.
    EXPECT_EQ(summer.offset, 7200);
    EXPECT_EQ(LocalZone().abbreviation(calendarInstant("2026-07-01T10:15:30Z")), "CEST");
    EXPECT_EQ(LocalZone().abbreviation(calendarInstant("2026-01-01T10:15:30Z")), "CET");
    // TZ changes while the Berlin setting is still in scope, so a zone remembered from the earlier
    // calls would fail here. 10:15 UTC is 06:15 in New York in summer.
    ScopedEnvironment york("TZ", "America/New_York");
    EXPECT_EQ(LocalZone().at(calendarInstant("2026-07-01T10:15:30Z")).hour, 6);
}

TEST(LocalCalendar, WallTimesResolveToTheFirstInstantAfterAGapAndTheFirstOfTwo) {
    struct Case {
        const char* zone;
        CivilDay day;
        int hour, minute;
        const char* instant;
    };
    // In a gap the result is the moment of the change: Berlin jumps from 02:00 to 03:00 at 01:00
    // UTC, so 02:00, 02:30 and 03:00 all give 01:00 UTC. For a repeated time the earlier pass
    // wins, so 02:30 in October is 00:30 UTC, not 01:30.
    const Case cases[] = {
        {"UTC", {2026, 3, 29}, 2, 30, "2026-03-29T02:30:00Z"},
        {"Europe/Berlin", {2026, 1, 15}, 9, 0, "2026-01-15T08:00:00Z"},
        {"Europe/Berlin", {2026, 3, 29}, 2, 30, "2026-03-29T01:00:00Z"},   // skipped: 03:00 CEST
        {"Europe/Berlin", {2026, 3, 29}, 2, 0, "2026-03-29T01:00:00Z"},
        {"Europe/Berlin", {2026, 3, 29}, 3, 0, "2026-03-29T01:00:00Z"},
        {"Europe/Berlin", {2026, 10, 25}, 2, 30, "2026-10-25T00:30:00Z"},  // twice: 02:30 CEST
        {"Europe/Berlin", {2026, 10, 25}, 3, 0, "2026-10-25T02:00:00Z"},
        {"America/New_York", {2026, 3, 8}, 2, 30, "2026-03-08T07:00:00Z"},  // skipped: 03:00 EDT
        {"America/New_York", {2026, 11, 1}, 1, 30, "2026-11-01T05:30:00Z"},  // twice: 01:30 EDT
        {"America/New_York", {2026, 11, 1}, 2, 0, "2026-11-01T07:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.day.month) + "-" + std::to_string(c.day.day) + " " +
                     std::to_string(c.hour) + ":" + std::to_string(c.minute));
        ScopedEnvironment zone("TZ", std::string(c.zone));
        EXPECT_EQ(LocalZone().date(c.day, c.hour, c.minute, 0), calendarInstant(c.instant));
    }
}

TEST(LocalCalendar, FieldsOutOfRangeGiveNoInstant) {
    ScopedEnvironment zone("TZ", "UTC");
    LocalZone local;
    // Hour 24 and minute 60 are refused, not carried into the next day or hour.
    EXPECT_FALSE(local.date({2026, 1, 1}, 24, 0, 0));
    EXPECT_FALSE(local.date({2026, 1, 1}, 0, 60, 0));
    EXPECT_FALSE(local.date({2026, 1, 1}, -1, 0, 0));
    EXPECT_FALSE(local.date({99999, 1, 1}, 0, 0, 0));
    EXPECT_EQ(local.startOfDay({2026, 1, 2}), calendarInstant("2026-01-02T00:00:00Z"));
}

}  // namespace
}  // namespace vexo::base
