// JSON lines: each line parsed on its own, a bad or cut line costs only itself.

#include "Base/JsonLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo::base {
namespace {

// Splits texts into lines with JsonLineReader and checks which lines yield a value, where they
// start and how they are numbered. Most tests go through readAll, which records one LineResult per
// non-blank line, with no value where the line is not JSON. The position test drives the reader by
// hand, because it needs the exception that tryParse does not pass on.
struct LineResult {
    std::size_t lineNumber;
    std::size_t offset;
    std::optional<Json> value;
};

std::vector<LineResult> readAll(std::string_view text) {
    std::vector<LineResult> results;
    JsonLineReader lines(text);
    while (lines.next()) results.push_back({lines.lineNumber(), lines.offset(), lines.tryParse()});
    return results;
}

TEST(JsonLines, ABadMiddleLineAndACutLastLineCostOneLineEach) {
    std::string text = "{\"n\":1}\n"
                       "{\"n\":2,}\n"
                       "\n"
                       "  \r\n"
                       "{\"n\":3}\r\n"
                       "{\"n\":4,\"text\":\"cut";
    std::vector<LineResult> results = readAll(text);
    // Six lines, of which the empty one and the one holding only white space are skipped.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].value, Json::object({{"n", 1}}));
    EXPECT_EQ(results[1].value, std::nullopt);
    EXPECT_EQ(results[2].value, Json::object({{"n", 3}}));
    EXPECT_EQ(results[3].value, std::nullopt);
    EXPECT_EQ(results[2].lineNumber, 5u);
    EXPECT_EQ(results[2].offset, text.find("{\"n\":3}"));
}

// The bad byte sits in the middle line, so the lines on both sides show that the check does not
// cover the text as a whole.
TEST(JsonLines, InvalidUtf8FailsOnlyItsLine) {
    std::vector<LineResult> results = readAll("[1]\n[\"\xFF\"]\n[3]");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].value, Json::array({1}));
    EXPECT_EQ(results[1].value, std::nullopt);
    EXPECT_EQ(results[2].value, Json::array({3}));
}

TEST(JsonLines, ErrorPositionsCountFromTheStartOfTheText) {
    JsonParser parser;
    std::string_view text = "[1]\n[1,]\n";
    JsonLineReader lines(parser, text);
    ASSERT_TRUE(lines.next());
    ASSERT_TRUE(lines.next());
    try {
        lines.parse();
        ADD_FAILURE() << "parsed";
    } catch (const JsonError& error) {
        // The second line starts at byte 4 and its comma is 2 bytes in, hence 6.
        EXPECT_EQ(error.position(), 6u);
        EXPECT_EQ(error.reason(), "trailing comma");
    }
    // The failed parse does not hold the reader back, and the final line feed opens no further
    // line to report.
    EXPECT_FALSE(lines.next());
}

TEST(JsonLines, LinesAreSplitOnlyAtLineFeeds) {
    // A "\r" alone does not end a line, and an escaped "\n" inside a string is no line break.
    std::vector<LineResult> results = readAll("[\"a\\nb\"]\r[2]\n[3]\n");
    // The first line holds two arrays with a "\r" between them, which is more than one value and
    // therefore refused.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].value, std::nullopt);
    EXPECT_EQ(results[1].value, Json::array({3}));
}

}  // namespace
}  // namespace vexo::base
