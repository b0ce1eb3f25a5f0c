// When schedule triggers are due, in the zone each test sets, across the changes of summer time.

#include "tests/ModelBuilders.h"

namespace vexo::clockwork {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Place;

// Checks when schedule triggers next fall due, from tables in which each row gives a zone, a step,
// a starting moment and the expected time in UTC, or none. The rows run through one helper that
// sets the zone before it asks the step, since schedules are kept in local time. Weekly times are
// minutes after midnight with days counted from Sunday as 1, and hourly ones are a minute of the
// hour. The last tests go from single steps to a whole automation and to the order in which days
// are shown.
struct DueCase {
    const char* zone;
    Node step;
    const char* after;
    std::optional<const char*> due;
    const char* what;
};

// The zone must be in place before due() is called, and stays set until the comparison is done.
// The trace names the zone and the case, as many rows share the same step.
void expectDue(const DueCase& c) {
    SCOPED_TRACE(std::string(c.zone) + ": " + c.what);
    Place place(c.zone);
    std::optional<Date> due = c.step.due(at(c.after));
    if (!c.due) {
        // The streamed text is evaluated only when the expectation fails, and then `due` holds a
        // value, so the dereference is never reached on an empty one.
        EXPECT_FALSE(due) << base::formatISO8601(*due);
        return;
    }
    ASSERT_TRUE(due);
    // Comparing the written forms makes a failure show two readable times.
    EXPECT_EQ(base::formatISO8601(*due), *c.due);
}

TEST(DueTimes, EachScheduleKindFindsItsFirstTimeStrictlyAfter) {
    using V = NodeValue;
    Date noon = at("2026-01-12T12:00:00Z");
    // 2026-01-12 is a Monday, day 2. At 10:00 its 09:00 has passed, so the weekly step is next due
    // on the 19th; at 08:59 it is due one minute later. Values out of range, such as minute 60,
    // day 8 or time 1440, give no time at all and are not wrapped or clamped. The largest integer
    // is included because multiplying or adding it as minutes would overflow.
    const DueCase cases[] = {
        {"UTC", testing::once(noon), "2026-01-12T12:00:00Z", std::nullopt, "a date equal to settled"},
        {"UTC", testing::once(noon), "2026-01-12T11:59:59Z", "2026-01-12T12:00:00Z", "one second after"},
        {"UTC", testing::once(noon), "2020-01-01T00:00:00Z", "2026-01-12T12:00:00Z", "long past, still due"},
        {"UTC", testing::step(NodeKind::once, {{"at", V::text("soon")}}), "2020-01-01T00:00:00Z", std::nullopt,
         "a text for a date"},
        {"UTC", testing::hourly(15), "2026-01-12T10:15:00Z", "2026-01-12T11:15:00Z", "hourly at settled's minute"},
        {"UTC", testing::hourly(15), "2026-01-12T10:14:59Z", "2026-01-12T10:15:00Z", "hourly a second before"},
        {"UTC", testing::step(NodeKind::hourly, {{"at", V::text("15")}}), "2026-01-12T10:14:00Z",
         "2026-01-12T11:00:00Z", "hourly without a number: the whole hour"},
        {"UTC", testing::hourly(60), "2026-01-12T10:14:00Z", std::nullopt, "hourly past 59"},
        {"UTC", testing::hourly(-1), "2026-01-12T10:14:00Z", std::nullopt, "hourly below 0"},
        {"UTC", testing::hourly(INT64_MAX), "2026-01-12T10:14:00Z", std::nullopt, "hourly far out"},
        {"UTC", testing::weekly(540, {2}), "2026-01-12T10:00:00Z", "2026-01-19T09:00:00Z", "Monday after its time"},
        {"UTC", testing::weekly(540, {2}), "2026-01-12T08:59:00Z", "2026-01-12T09:00:00Z", "Monday before its time"},
        {"UTC", testing::weekly(540, {}), "2026-01-12T08:59:00Z", std::nullopt, "no days"},
        {"UTC", testing::weekly(540, {0, 8, 9}), "2026-01-12T08:59:00Z", std::nullopt, "no day of the week"},
        {"UTC", testing::weekly(1440, {2}), "2026-01-12T08:59:00Z", std::nullopt, "a time past midnight"},
        {"UTC", testing::weekly(-60, {2}), "2026-01-12T08:59:00Z", std::nullopt, "a time before midnight"},
        {"UTC", testing::step(NodeKind::weekly, {{"days", V::days({2})}}), "2026-01-12T08:59:00Z",
         "2026-01-12T09:00:00Z", "a new step's own time"},
        {"UTC", testing::step(NodeKind::weekly, {}) , "2026-01-10T08:00:00Z", "2026-01-12T09:00:00Z",
         "a new step: weekdays at 09:00"},
        {"UTC", testing::step(NodeKind::manual), "2026-01-12T08:59:00Z", std::nullopt, "a Run Button"},
    };
    for (const DueCase& c : cases) expectDue(c);
    Node noAt = testing::weekly(540, {2});
    // A new weekly step gets 09:00 when it is made, as a row above shows. Erasing the value
    // afterwards shows that due() does not supply that default itself.
    noAt.values.erase("at");
    expectDue({"UTC", noAt, "2026-01-12T08:59:00Z", std::nullopt, "weekly without a time"});
}

TEST(DueTimes, SkippedTimesComeAtTheEndOfTheGapAndRepeatedOnesOnce) {
    // The time 150 is 02:30. In spring it falls in the gap, which ends at 03:00 summer time,
    // 01:00Z, and the step is due then. In autumn 02:30 comes at 00:30Z and again at 01:30Z, and
    // only the first counts: after 00:30Z the hourly step waits two hours, until 02:30Z. Starting
    // inside the repeated hour, at 01:10Z, does not make the second 02:30 count either.
    const DueCase cases[] = {
        // Berlin springs from 02:00 CET to 03:00 CEST on 2026-03-29 (a Sunday).
        {"Europe/Berlin", testing::weekly(150, {1}), "2026-03-28T12:00:00Z", "2026-03-29T01:00:00Z", "02:30 skipped"},
        {"Europe/Berlin", testing::hourly(30), "2026-03-29T00:30:00Z", "2026-03-29T01:00:00Z", "hourly :30 in the gap"},
        {"Europe/Berlin", testing::hourly(30), "2026-03-29T01:00:00Z", "2026-03-29T01:30:00Z", "then 03:30 CEST"},
        // It falls back from 03:00 CEST to 02:00 CET on 2026-10-25: 02:30 comes twice.
        {"Europe/Berlin", testing::weekly(150, {1}), "2026-10-24T12:00:00Z", "2026-10-25T00:30:00Z",
         "02:30 CEST, the first"},
        {"Europe/Berlin", testing::weekly(150, {1}), "2026-10-25T00:30:00Z", "2026-11-01T01:30:00Z",
         "then 02:30 CET a week on"},
        {"Europe/Berlin", testing::hourly(30), "2026-10-25T00:30:00Z", "2026-10-25T02:30:00Z",
         "hourly after 02:30 CEST: 03:30 CET"},
        {"Europe/Berlin", testing::hourly(30), "2026-10-25T01:10:00Z", "2026-10-25T02:30:00Z",
         "hourly inside the second 02:xx"},
        // New York falls back from 02:00 EDT to 01:00 EST on 2026-11-01.
        {"America/New_York", testing::weekly(90, {1, 2, 3, 4, 5, 6, 7}), "2026-10-31T12:00:00Z",
         "2026-11-01T05:30:00Z", "daily 01:30, the first"},
        {"America/New_York", testing::weekly(90, {1, 2, 3, 4, 5, 6, 7}), "2026-11-01T05:30:00Z",
         "2026-11-02T06:30:00Z", "then the next day"},
        {"America/New_York", testing::weekly(150, {1}), "2026-03-07T12:00:00Z", "2026-03-08T07:00:00Z",
         "02:30 skipped: 03:00 EDT"},
    };
    for (const DueCase& c : cases) expectDue(c);
}

TEST(DueTimes, AnAutomationIsDueAtItsEarliestTriggerUnlessPaused) {
    Place place("UTC");
    Date settled = at("2026-01-12T10:00:00Z");
    // The hourly step would be due at 10:40 and the dated one at 10:10, so the automation is due
    // at 10:10 although that trigger is listed second. The agent step has no time and must not
    // affect the result.
    Automation automation =
        testing::automationOf({testing::hourly(40), testing::once(settled + 10min), testing::step(NodeKind::agent)}, settled);
    EXPECT_EQ(automation.due(), settled + 10min);
    automation.enabled = false;
    EXPECT_FALSE(automation.due());
    // A feed is not a schedule trigger, so an enabled automation with nothing else is never due by
    // time.
    EXPECT_FALSE(testing::automationOf({testing::step(NodeKind::feed)}, settled).due());
}

TEST(DueTimes, WeeksAreShownFromTheLocalesFirstDay) {
    {
        // The block ends the first locale before the second is set. Only the order changes with
        // the locale: 1 remains Sunday in both, and en_GB moves it to the end.
        Place place("UTC", "en_US");
        EXPECT_EQ(Automation::weekOrder(), (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
    }
    Place place("UTC", "en_GB");
    EXPECT_EQ(Automation::weekOrder(), (std::array<int, 7>{2, 3, 4, 5, 6, 7, 1}));
}

}  // namespace
}  // namespace vexo::clockwork
