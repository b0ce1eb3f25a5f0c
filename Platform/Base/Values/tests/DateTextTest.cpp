// Tests of dates as text: the locale's words and week rules at the C library's offset.

#include "Base/DateText.h"

#include <gtest/gtest.h>

#include "TestSupport/ScopedEnvironment.h"

namespace vexo::base {
namespace {

using namespace std::chrono_literals;
using vexo::testing::ScopedEnvironment;

// Only for texts known to parse: the result is dereferenced without a check.
Date textDate(std::string_view text) { return *parseISO8601(text); }

TEST(DateText, TimesFollowTheLocaleAndTheZonesOffsetAtTheDate) {
    // Fixes the zone so the expected hours hold on any computer: Berlin is one hour ahead of UTC
    // in winter and two in summer, so 08:00Z reads as 9:00 or 10:00.
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    {
        LocaleForTesting locale("en_US");
        EXPECT_EQ(shortTime(textDate("2026-01-15T08:00:00Z")), "9:00\u202fAM");
        EXPECT_EQ(shortTime(textDate("2026-07-15T08:00:00Z")), "10:00\u202fAM");  // summer time
        // No date and no zone take part here: 14:05 stays 2:05 PM although TZ is Berlin.
        EXPECT_EQ(shortTimeOfDay(14, 5), "2:05\u202fPM");
        EXPECT_EQ(abbreviatedDateTime(textDate("2026-01-05T08:00:00Z")), "Jan 5, 2026, 9:00\u202fAM");
        EXPECT_EQ(monthDayTime(textDate("2026-01-05T08:00:00Z")), "Jan 5, 9:00\u202fAM");
        EXPECT_EQ(abbreviatedWeekday(textDate("2026-01-05T08:00:00Z")), "Mon");
        EXPECT_EQ(weekdayMonthDayTime(textDate("2026-01-05T08:00:00Z")), "Mon, Jan 5, 9:00\u202fAM");
        EXPECT_EQ(abbreviatedDateTimeSeconds(textDate("2026-01-05T08:00:07Z")), "Jan 5, 2026, 9:00:07\u202fAM");
    }
    // The block above has ended, so the US locale is already undone when this one is set.
    LocaleForTesting locale("en_GB");
    EXPECT_EQ(shortTime(textDate("2026-01-15T08:00:00Z")), "09:00");
    EXPECT_EQ(shortTimeOfDay(14, 5), "14:05");
    EXPECT_EQ(monthDayTime(textDate("2026-01-05T08:00:00Z")), "5 Jan, 09:00");
}

TEST(DateText, NumericDatesFollowTheLocaleAndTheClockIsFixed) {
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    const Date date = textDate("2026-01-05T08:00:07Z");
    {
        LocaleForTesting locale("en_US");
        EXPECT_EQ(numericDateTime(date), "1/5/2026, 9:00\u202fAM");
        EXPECT_EQ(clockTime(date), "09:00:07");
        // 14:30Z is 15:30 in Berlin; an afternoon hour shows that the clock does not fall back to
        // twelve hours under en_US.
        EXPECT_EQ(clockTime(textDate("2026-01-05T14:30:00Z")), "15:30:00");
    }
    LocaleForTesting locale("ar_EG");  // Arabic digits and a day period would show here
    EXPECT_EQ(clockTime(date), "09:00:07");
    // Set on top of the Arabic locale, which is still alive. Locals are destroyed in reverse
    // order, so each one restores the locale that it replaced.
    LocaleForTesting british("en_GB");
    EXPECT_EQ(numericDateTime(date), "05/01/2026, 09:00");
}

TEST(DateText, WeeksStartWhereTheLocaleStartsThem) {
    {
        LocaleForTesting locale("en_US");
        EXPECT_EQ(firstWeekday(), 1);
        EXPECT_EQ(shortWeekdaySymbols()[0], "Sun");
        EXPECT_EQ(shortWeekdaySymbols()[1], "Mon");
        EXPECT_EQ(weekdaySymbols()[1], "Monday");
        EXPECT_EQ(veryShortWeekdaySymbols()[1], "M");
    }
    LocaleForTesting locale("en_GB");
    // 2 is Monday, since the count starts with 1 for Sunday.
    EXPECT_EQ(firstWeekday(), 2);
    LocaleForTesting german("de_DE");
    // Index 0 stays Sunday although the German week starts on Monday: the arrays do not turn with
    // `firstWeekday`.
    EXPECT_EQ(weekdaySymbols()[0], "Sonntag");
    // Index 3 is Wednesday, "Mittwoch".
    EXPECT_EQ(veryShortWeekdaySymbols()[3], "M");
}

TEST(DateText, RelativeDatesUseTheLargestWholeUnitAndNamedDays) {
    LocaleForTesting locale("en_US");
    // A fixed `now` is passed in, so the results do not depend on when the test runs.
    Date now = textDate("2026-01-15T12:00:00Z");
    EXPECT_EQ(relativeDate(now - 20s, now), "20 seconds ago");
    EXPECT_EQ(relativeDate(now, now), "now");
    EXPECT_EQ(relativeDate(now - 5min, now), "5 minutes ago");
    // 26 hours hold one whole day; the two hours left over are dropped, and one day back has a
    // word of its own.
    EXPECT_EQ(relativeDate(now - 26h, now), "yesterday");
    EXPECT_EQ(relativeDate(now + 26h, now), "tomorrow");
    // 15 days hold two whole weeks, and the odd day is dropped.
    EXPECT_EQ(relativeDate(now - 15 * 24h, now), "2 weeks ago");
    EXPECT_EQ(relativeDate(now + 3h, now), "in 3 hours");
}

TEST(DateText, AbbreviatedRelativeDatesAreAlwaysCounts) {
    LocaleForTesting locale("en_US");
    Date now = textDate("2026-01-15T12:00:00Z");
    // The same distance that `relativeDate` calls "yesterday" must stay a count here.
    EXPECT_EQ(abbreviatedRelativeDate(now - 26h, now), "1 day ago");
    EXPECT_EQ(abbreviatedRelativeDate(now + 26h, now), "in 1 day");
    EXPECT_EQ(abbreviatedRelativeDate(now - 5min, now), "5 min. ago");
    EXPECT_EQ(abbreviatedRelativeDate(now - 3h, now), "3 hr. ago");
    EXPECT_EQ(abbreviatedRelativeDate(now - 15 * 24h, now), "2 wk. ago");
}

}  // namespace
}  // namespace vexo::base
