// Tests of ISO 8601 dates, reference-date seconds and the local forms.

#include "Base/Dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSupport/ScopedEnvironment.h"

namespace vexo::base {
namespace {

using namespace std::chrono;
using vexo::testing::ScopedEnvironment;

// Negative values give instants before 1970: -1 is 1969-12-31T23:59:59.999Z.
Date unixMillis(std::int64_t millis) { return Date(milliseconds(millis)); }

// In whole seconds. The tests below build most of their dates from it by adding a fraction, so
// changing it means changing the expected texts too.
constexpr std::int64_t sample = 1797237632;  // 2026-12-14T08:40:32Z

TEST(Dates, ReadsInternetDateTimes) {
    struct Case {
        std::string_view text;
        // Empty means that the reader must refuse the text.
        std::optional<Date> date;
    };
    // The offset rows name one instant in several ways: 10:40:32+02:00 less two hours, and
    // 03:10:32-05:30 plus five and a half, are both 08:40:32Z. With +15:30 the local day is
    // already the 15th. A tenth fraction digit is cut, not rounded. 29 February reads in 2024 but
    // not in 2023, so the day is checked against its own year and month.
    const Case cases[] = {
        {"2026-12-14T08:40:32Z", Date(seconds(sample))},
        {"2026-12-14T08:40:32.123Z", unixMillis(sample * 1000 + 123)},
        {"2026-12-14T08:40:32.5Z", unixMillis(sample * 1000 + 500)},
        {"2026-12-14T08:40:32.123456789Z", Date(seconds(sample) + nanoseconds(123456789))},
        {"2026-12-14T08:40:32.1234567891Z", Date(seconds(sample) + nanoseconds(123456789))},
        {"2026-12-14T10:40:32+02:00", Date(seconds(sample))},
        {"2026-12-14T10:40:32+0200", Date(seconds(sample))},
        {"2026-12-14T03:10:32.250-05:30", unixMillis(sample * 1000 + 250)},
        {"2026-12-14T08:40:32+00:00", Date(seconds(sample))},
        {"2026-12-15T00:10:32+15:30", Date(seconds(sample))},
        {"2024-02-29T00:00:00Z", Date(seconds(1709164800))},
        {"1970-01-01T00:00:00Z", Date()},
        {"1969-12-31T23:59:59.999Z", unixMillis(-1)},
        // Not the strict internet form.
        {"", std::nullopt},
        {"2026-12-14T08:40:32", std::nullopt},
        {"2026-12-14 08:40:32Z", std::nullopt},
        {"2026-12-14t08:40:32z", std::nullopt},
        {"2026-12-14T08:40Z", std::nullopt},
        {"26-12-14T08:40:32Z", std::nullopt},
        {"2026-12-4T08:40:32Z", std::nullopt},
        {" 2026-12-14T08:40:32Z", std::nullopt},
        {"2026-12-14T08:40:32Z ", std::nullopt},
        {"2026-12-14T08:40:32.Z", std::nullopt},
        {"2026-12-14T08:40:32,123Z", std::nullopt},
        {"2026-12-14T08:40:32+02", std::nullopt},
        {"2026-12-14T08:40:32+2:00", std::nullopt},
        {"2026-12-14T08:40:32+02:0", std::nullopt},
        {"2026-12-14T08:40:32+24:00", std::nullopt},
        {"2026-12-14T08:40:32Z+02:00", std::nullopt},
        // Out of the calendar.
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-00-10T00:00:00Z", std::nullopt},
        {"2026-04-31T00:00:00Z", std::nullopt},
        {"2026-12-14T24:00:00Z", std::nullopt},
        {"2026-12-14T08:60:00Z", std::nullopt},
        {"2026-12-14T08:40:60Z", std::nullopt},
        // Out of what a Date holds.
        {"0001-01-01T00:00:00Z", std::nullopt},
        {"9999-12-31T23:59:59Z", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares optionals, so a refused text fails a row that expects a date, and an accepted
        // one fails a row that expects nothing.
        EXPECT_EQ(parseISO8601(c.text), c.date);
    }
}

TEST(Dates, FractionRuleChoosesWhichFormsRead) {
    constexpr std::string_view plain = "2025-06-01T12:30:45Z";
    constexpr std::string_view fractional = "2025-06-01T12:30:45.123Z";
    // These checks ask only whether a date came back; the table in the test above compares the
    // values.
    EXPECT_TRUE(parseISO8601(plain, FractionalSeconds::forbidden));
    EXPECT_FALSE(parseISO8601(fractional, FractionalSeconds::forbidden));
    EXPECT_FALSE(parseISO8601(plain, FractionalSeconds::required));
    EXPECT_TRUE(parseISO8601(fractional, FractionalSeconds::required));
    // Without a second argument the rule is `optional`, so both forms read.
    EXPECT_TRUE(parseISO8601(plain));
    EXPECT_TRUE(parseISO8601(fractional));
}

TEST(Dates, WritesUtcCuttingSmallerUnits) {
    struct Case {
        Date date;
        std::string_view whole;
        std::string_view millis;
    };
    // The edge rows tell cutting from rounding: 999,999,999 ns past the second still shows .999 of
    // the same second. One nanosecond before 1970 belongs to the last millisecond of 1969, so
    // cutting goes towards the past, not towards zero.
    const Case cases[] = {
        {Date(), "1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000Z"},
        {unixMillis(sample * 1000 + 123), "2026-12-14T08:40:32Z", "2026-12-14T08:40:32.123Z"},
        {Date(seconds(sample) + nanoseconds(999'999'999)), "2026-12-14T08:40:32Z", "2026-12-14T08:40:32.999Z"},
        {Date(nanoseconds(-1)), "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.999Z"},
        {Date(seconds(951782400)), "2000-02-29T00:00:00Z", "2000-02-29T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whole);
        EXPECT_EQ(formatISO8601(c.date), c.whole);
        EXPECT_EQ(formatISO8601(c.date, {.milliseconds = true}), c.millis);
        // `floor` matches the writer for dates before 1970: -1 ns becomes -1 ms, where
        // `duration_cast` would give 0.
        EXPECT_EQ(parseISO8601(c.millis), floor<milliseconds>(c.date));
    }
}

TEST(Dates, ReferenceDateSecondsRoundTrip) {
    EXPECT_EQ(secondsSinceReferenceDate(*parseISO8601("2001-01-01T00:00:00Z")), 0.0);
    EXPECT_EQ(formatISO8601(*dateFromReferenceSeconds(0), {.milliseconds = true}), "2001-01-01T00:00:00.000Z");
    // One day and half a second. This value and -1.25 below are exact in binary, so no rounding
    // blurs the expected text.
    EXPECT_EQ(formatISO8601(*dateFromReferenceSeconds(86400.5), {.milliseconds = true}), "2001-01-02T00:00:00.500Z");
    EXPECT_EQ(formatISO8601(*dateFromReferenceSeconds(-1.25), {.milliseconds = true}), "2000-12-31T23:59:58.750Z");
    // 2001-01-01 is 978307200 in Unix seconds, and 1797237632 - 978307200 = 818930432. The
    // fraction .123 has no exact double, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(unixMillis(sample * 1000 + 123)), 818930432.123);

    Date now = unixMillis(sample * 1000 + 456);
    // Exact equality on purpose. Near 8e8 neighbouring doubles lie about 0.12 microseconds apart,
    // so the conversion back has to round to land on the same millisecond again.
    EXPECT_EQ(dateFromReferenceSeconds(secondsSinceReferenceDate(now)), now);

    // 9.2e9 is the narrow case: as nanoseconds it would just fit 64 bits, whose limit is about
    // 9.223e9 seconds, but counted from 1970 it becomes about 10.18e9 and does not. The range
    // therefore has to hold after the shift between the two epochs.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       1e12, -1e12, 9.2e9}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(dateFromReferenceSeconds(bad), std::nullopt);
    }
}

TEST(Dates, LocalFormsUseTheCLibraryOffset) {
    struct Case {
        const char* zone;
        Date date;
        std::string_view withOffset;
        std::string_view withoutOffset;
    };
    Date winter = unixMillis(sample * 1000 + 123);
    // The 7 ms show that the fraction is padded to three digits, ".007".
    Date summer = unixMillis(1782907200'007);  // 2026-07-01T12:00:00.007Z
    // Berlin appears twice because its offset depends on the date, not only on the zone. Kolkata
    // brings an offset with minutes (08:40 + 5:30 = 14:10), New York a negative one, and UTC the
    // "Z" that replaces a zero offset.
    const Case cases[] = {
        {"Europe/Berlin", winter, "2026-12-14T09:40:32.123+01:00", "2026-12-14T09:40:32"},
        {"Europe/Berlin", summer, "2026-07-01T14:00:00.007+02:00", "2026-07-01T14:00:00"},
        {"America/New_York", winter, "2026-12-14T03:40:32.123-05:00", "2026-12-14T03:40:32"},
        {"Asia/Kolkata", winter, "2026-12-14T14:10:32.123+05:30", "2026-12-14T14:10:32"},
        {"UTC", winter, "2026-12-14T08:40:32.123Z", "2026-12-14T08:40:32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Must come before the calls below, which take their offset from the C library and so from
        // TZ.
        ScopedEnvironment zone("TZ", c.zone);
        EXPECT_EQ(formatISO8601Local(c.date), c.withOffset);
        EXPECT_EQ(formatLocalDateTime(c.date), c.withoutOffset);
        // The text carries its own offset, so it reads back to the same instant. The form without
        // an offset cannot be checked this way, since the reader requires a zone.
        EXPECT_EQ(parseISO8601(c.withOffset), c.date);
    }
}

}  // namespace
}  // namespace vexo::base
