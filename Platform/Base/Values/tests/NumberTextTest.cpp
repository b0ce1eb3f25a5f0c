// Tests of compact counts and dollar amounts in two locales.

#include "Base/DateText.h"
#include "Base/NumberText.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

// Checks number formatting under a locale that LocaleForTesting sets for a scope. The tests that
// use two locales put the first in an inner block, so its object is destroyed before the German
// one is made. The expected texts cover rounding, separators and unit words.
TEST(NumberText, CompactCountsAndDollarsFollowTheLocale) {
    {
        LocaleForTesting locale("en_US");
        EXPECT_EQ(compactNumber(950), "950");
        EXPECT_EQ(compactNumber(12345), "12K");
        EXPECT_EQ(compactNumber(1'234'567), "1.2M");
        EXPECT_EQ(dollars(1.234), "$1.23");
        EXPECT_EQ(dollars(0.004), "$0.00");
    }
    LocaleForTesting locale("de_DE");
    // The gap before the unit is a no-break space, so an ordinary space would not match.
    EXPECT_EQ(compactNumber(1'234'567), "1,2\u00a0Mio.");
    EXPECT_EQ(dollars(1.5), "1,50\u00a0$");
}

TEST(NumberText, WholeNumbersCarryTheLocalesGroupingSeparators) {
    {
        LocaleForTesting locale("en_US");
        EXPECT_EQ(groupedDecimal(999), "999");
        EXPECT_EQ(groupedDecimal(1'234'567), "1,234,567");
        EXPECT_EQ(groupedDecimal(-12'345), "-12,345");
    }
    LocaleForTesting locale("de_DE");
    EXPECT_EQ(groupedDecimal(1'234'567), "1.234.567");
}

TEST(NumberText, FileSizesUseDecimalUnitsWithMoreDigitsForLargerOnes) {
    LocaleForTesting locale("en_US");
    struct Case {
        std::int64_t bytes;
        std::string_view text;
    };
    // Zero and negative sizes share one text, and 1 takes the singular. 999,999 bytes round to
    // 1,000 KB and do not move up to MB.
    for (const Case& c : {Case{0, "Zero KB"}, Case{-5, "Zero KB"}, Case{1, "1 byte"}, Case{532, "532 bytes"},
                          Case{12'345, "12 KB"}, Case{999'999, "1,000 KB"}, Case{1'234'567, "1.2 MB"},
                          Case{2'000'000, "2 MB"}, Case{1'234'567'890, "1.23 GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(byteCount(c.bytes), c.text);
    }
}

}  // namespace
}  // namespace vexo::base
