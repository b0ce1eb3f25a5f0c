// Tests of grapheme counting, cutting and splitting.

#include "Base/Graphemes.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

constexpr std::string_view family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
                                    "\xF0\x9F\x91\xA6";  // man ZWJ woman ZWJ girl ZWJ boy
constexpr std::string_view germanFlag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
constexpr std::string_view frenchFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
constexpr std::string_view thumbsUpMediumSkin = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
constexpr std::string_view decomposedE = "e\xCC\x81";  // e + COMBINING ACUTE ACCENT

TEST(Graphemes, CountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf" + std::string(decomposedE), 4},
        {"caf\xC3\xA9", 4},
        {"a\xCC\x81\xCC\x82\xCC\x83", 1},  // several combining marks on one letter
        {"a\r\nb", 3},
        {"\n\r", 2},
        {std::string(family), 1},
        {std::string(family) + std::string(family), 2},
        {std::string(germanFlag) + std::string(frenchFlag), 2},
        {std::string(germanFlag) + "\xF0\x9F\x87\xAB", 2},  // a lone regional indicator after a flag
        {std::string(thumbsUpMediumSkin), 1},
        {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},  // Hangul jamo L V T
        {"a\xFF" "b", 3},                           // an ill-formed byte is one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(graphemeCount(c.text), c.count);
    }
}

TEST(Graphemes, CutsAndSplitsAtCharacterBoundaries) {
    std::string text = std::string(family) + "x" + std::string(decomposedE) + "\r\n" + std::string(germanFlag);
    EXPECT_EQ(graphemePrefix(text, 0), "");
    EXPECT_EQ(graphemePrefix(text, 1), family);
    EXPECT_EQ(graphemePrefix(text, 3), std::string(family) + "x" + std::string(decomposedE));
    EXPECT_EQ(graphemePrefix(text, 5), text);
    EXPECT_EQ(graphemePrefix(text, 50), text);
    EXPECT_EQ(graphemePrefix("", 3), "");
    // Plain ASCII is cut by bytes, but a mark after the cut still joins the last character.
    EXPECT_EQ(graphemePrefix("ab\r\ncd", 3), "ab\r\n");
    EXPECT_EQ(graphemePrefix("abe" + std::string(decomposedE.substr(1)) + "x", 3), "abe" + std::string(decomposedE.substr(1)));
    EXPECT_EQ(graphemeCount("ab\r\ncd"), 5u);

    std::vector<std::string_view> expected{family, "x", decomposedE, "\r\n", germanFlag};
    EXPECT_EQ(graphemes(text), expected);
    EXPECT_TRUE(graphemes("").empty());
}

}  // namespace
}  // namespace vexo::base
