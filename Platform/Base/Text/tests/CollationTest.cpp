// Tests of the file manager's name order and the case-insensitive order.

#include "Base/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vexo::base {
namespace {

// Pins down two orders that differ in how they treat ties and digits. The standard order must
// separate any two different names, so sorting the same names from opposite starting orders has to
// give one result. The case-insensitive order leaves ties, which a stable sort then keeps in input
// order.
TEST(Collation, StandardOrderComparesDigitRunsByValue) {
    std::vector<std::string> names{"file10", "File10b", "file2", "file02", "File1", "file1", "Zeta", "alpha", "\xC3\xA9t\xC3\xA9", "eta"};
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    std::sort(names.begin(), names.end(), StandardLess{});
    std::sort(reversed.begin(), reversed.end(), StandardLess{});
    // The accent decides only after the letters, so "eta" comes just before its accented form and
    // both stay ahead of "file1". "file02" and "file2" have equal digit values and equal case, so
    // their bytes decide: '0' sorts before '2'.
    std::vector<std::string> expected{"alpha", "eta", "\xC3\xA9t\xC3\xA9", "file1", "File1",
                                      "file02", "file2", "file10", "File10b", "Zeta"};
    EXPECT_EQ(names, expected);
    // Only identical names tie, so the order never depends on where a sort started.
    EXPECT_EQ(reversed, expected);
}

TEST(Collation, StandardOrderTable) {
    struct Case {
        std::string_view a;
        std::string_view b;
        std::strong_ordering order;
    };
    const Case cases[] = {
        {"file2", "file10", std::strong_ordering::less},
        {"guide2", "guide10", std::strong_ordering::less},
        {"a", "B", std::strong_ordering::less},
        {"B", "a", std::strong_ordering::greater},
        {"v1.9", "v1.10", std::strong_ordering::less},
        {"same", "same", std::strong_ordering::equal},
        {"", "a", std::strong_ordering::less},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(compareStandard(c.a, c.b), c.order);
    }
    // These pairs tie in the main order, so a result other than equal shows that the tie-breaks
    // ran.
    EXPECT_NE(compareStandard("File", "file"), std::strong_ordering::equal);
    EXPECT_NE(compareStandard("file2", "file02"), std::strong_ordering::equal);
}

TEST(Collation, CaseInsensitiveOrderKeepsTiesForAStableSort) {
    EXPECT_EQ(compareCaseInsensitive("File", "file"), std::weak_ordering::equivalent);
    EXPECT_EQ(compareCaseInsensitive("apple", "Banana"), std::weak_ordering::less);
    EXPECT_EQ(compareCaseInsensitive("\xC3\xA9t\xC3\xA9", "f"), std::weak_ordering::less);
    EXPECT_EQ(compareCaseInsensitive("file10", "file2"), std::weak_ordering::less);  // no digit rule here

    // Two groups of ties are interleaved here; "web", "WEB" and "Web" must come out in just that
    // order, after both spellings of "api".
    std::vector<std::string> projects{"web", "Api", "WEB", "api", "Web"};
    std::stable_sort(projects.begin(), projects.end(), CaseInsensitiveLess{});
    EXPECT_EQ(projects, (std::vector<std::string>{"Api", "api", "web", "WEB", "Web"}));
}

}  // namespace
}  // namespace vexo::base
