// Tests of the display text of transcript values: dates, pretty JSON, content text, first lines and
// short paths.

#include "Transcripts/Lines.h"

#include "Base/JsonParser.h"

#include "TestSupport/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace vexo::transcripts {
namespace {

using vexo::testing::ScopedEnvironment;

// Checks the helpers that turn JSON values and paths into short display text. They take a pointer
// to a value, where null is allowed and gives no date or an empty string, or plain text. Values of
// the wrong shape also give an empty result instead of an error, and long text is cut with an
// ellipsis.
TEST(Lines, ReadsInternetDatesWithOrWithoutFractionsOnly) {
    base::Json fractional("2025-06-01T12:30:45.123Z");
    base::Json plain("2025-06-01T12:30:45Z");
    ASSERT_TRUE(Lines::date(&fractional));
    EXPECT_EQ(*Lines::date(&plain) + std::chrono::milliseconds(123), *Lines::date(&fractional));
    // In turn: a space where the T belongs, no time zone, and a number instead of a string.
    for (const base::Json& bad : {base::Json("2025-06-01 12:30:45"), base::Json("2025-06-01T12:30:45"), base::Json(5)}) {
        EXPECT_FALSE(Lines::date(&bad));
    }
    EXPECT_FALSE(Lines::date(nullptr));
}

TEST(Lines, PrettyWritesSortedIndentedJSONOrCutText) {
    base::Json object = base::parseJson(R"({"b":1,"a":"x/y"})");
    // Keys come out sorted, a before b although b was written first, with a space on both sides of
    // the colon and the slash left unescaped.
    EXPECT_EQ(Lines::pretty(&object), "{\n  \"a\" : \"x/y\",\n  \"b\" : 1\n}");
    base::Json number(5);
    EXPECT_EQ(Lines::pretty(&number), "");
    EXPECT_EQ(Lines::pretty(nullptr), "");
    base::Json long_(std::string(7000, 's'));
    // A string is shown as it is, without quotes, and cut after 6000 characters.
    EXPECT_EQ(Lines::pretty(&long_), std::string(6000, 's') + "\n\xE2\x80\xA6");
}

TEST(Lines, TextOfContentLists) {
    struct Case {
        std::string json;
        std::string text;
    };
    // An object without text is passed over, but one element that is no object, or a text that is
    // no string, empties the whole result.
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"([{"text":"a"},{"type":"image"},{"text":"b"}])", "a\nb"},
        {R"(["a","b"])", ""},
        {R"([{"text":"a"},"b"])", ""},
        {R"([{"text":1}])", ""},
        {R"({"text":"a"})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        base::Json value = base::parseJson(c.json);
        EXPECT_EQ(Lines::text(&value), c.text);
    }
}

TEST(Lines, FirstLineSkipsEmptyLinesTrimsAndCuts) {
    EXPECT_EQ(Lines::firstLine("\n\n  hello  \nworld"), "hello");
    EXPECT_EQ(Lines::firstLine(""), "");
    // The default limit is 160, and here the ellipsis follows directly, without the line feed that
    // pretty puts before it.
    EXPECT_EQ(Lines::firstLine(std::string(200, 'x')), std::string(160, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(Lines::firstLine(std::string(160, 'x')), std::string(160, 'x'));
    EXPECT_EQ(Lines::firstLine("abcdef", 3), "abc\xE2\x80\xA6");
}

TEST(Lines, ShortPathsAreRelativeToTheFolderOrTheHome) {
    ScopedEnvironment home("HOME", "/home/ann");
    std::optional<std::string> cwd = "/p/proj";
    EXPECT_EQ(Lines::shortPath("/p/proj/src/a.c", cwd), "src/a.c");
    // The folder itself stays absolute, since nothing would be left of it. The next path shares
    // the letters of the folder but not the whole component, so it is not shortened either.
    EXPECT_EQ(Lines::shortPath("/p/proj", cwd), "/p/proj");
    EXPECT_EQ(Lines::shortPath("/p/project/a.c", cwd), "/p/project/a.c");
    EXPECT_EQ(Lines::shortPath("/home/ann/notes.md", cwd), "~/notes.md");
    EXPECT_EQ(Lines::shortPath("/srv/x", std::nullopt), "/srv/x");
}

}  // namespace
}  // namespace vexo::transcripts
