// Tests of condensing long JSON lines: what is kept as it is, what is cut and where, what is
// emptied, and that chunk boundaries never change the result.

#include "LineCondenser.h"

#include "Base/JsonParser.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::transcripts {
namespace {

// Condenses `line` fed in pieces of `step` bytes.
std::optional<std::string> condensed(std::string_view line, LineCondenser::Limits limits, std::size_t step) {
    LineCondenser condenser(limits);
    // The order is fixed: reset, then the pieces, then finish, which gives nothing for a line that
    // was given up.
    condenser.reset();
    for (std::size_t at = 0; at < line.size(); at += step) condenser.feed(line.substr(at, step));
    std::optional<std::string_view> out = condenser.finish();
    // The result is copied because the condenser, a local, is gone once this returns, and a view
    // can't keep its text alive.
    return out ? std::optional(std::string(*out)) : std::nullopt;
}

TEST(LineCondenser, CutsLongTextsEmptiesBase64AndKeepsTheRest) {
    const LineCondenser::Limits small{.keep = 8, .limit = 1024};
    struct Case {
        std::string name;
        std::string line;
        std::string expected;
    };
    // The line feed is written as an escape, since a raw one is not allowed inside a JSON string.
    const std::string mark = "\\n\xE2\x80\xA6";
    // Eight bytes are kept, counted as written in the line. "12345678" just fits. In `abcdefg\"h`
    // the escape would end at byte 9, so the cut falls before it, after seven. The surrogate pair
    // takes twelve bytes and goes as a whole.
    const Case cases[] = {
        {"short strings and structure stay", R"({"type":"user","n":[1,2,{"k":"12345678"}]})",
         R"({"type":"user","n":[1,2,{"k":"12345678"}]})"},
        {"a long text is cut", R"({"text":"abcd efghij"})", R"({"text":"abcd efg)" + mark + "\"}"},
        {"long base64 is emptied", R"({"data":"iVBORw0KGgo=","text":"hi"})", R"({"data":"","text":"hi"})"},
        {"an escaped slash stays base64", R"({"data":"ab\/cd\/ef\/gh"})", R"({"data":""})"},
        {"a long key is cut too", R"({"abcd-efghijk":1})", R"({"abcd-efg)" + mark + "\":1}"},
        {"never inside an escape", R"({"t":"abcdefg\"h"})", R"({"t":"abcdefg)" + mark + "\"}"},
        {"never inside a character", "{\"t\":\"abcdefg\xC3\xA9xyz\"}", "{\"t\":\"abcdefg" + mark + "\"}"},
        {"never inside a unicode escape", R"({"t":"abc\u00e9defgh"})", R"({"t":"abc)" + mark + "\"}"},
        {"a surrogate pair stays whole or goes", R"({"t":"\ud83d\ude00xyz"})", R"({"t":)" "\"" + mark + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps of 1 and 3 split escapes and multi-byte characters between pieces, so the
        // condenser has to carry its state from one feed to the next.
        for (std::size_t step : {std::size_t(1), std::size_t(3), c.line.size()}) {
            std::optional<std::string> out = condensed(c.line, small, step);
            ASSERT_TRUE(out);
            EXPECT_EQ(*out, c.expected) << "fed " << step << " bytes at a time";
            EXPECT_NO_THROW(base::parseJson(*out)) << *out;
        }
    }
}

TEST(LineCondenser, AKeptSurrogatePairOrLongerPrefixReadsBack) {
    const LineCondenser::Limits limits{.keep = 16, .limit = 1024};
    // The pair takes 12 bytes as written and " and" another 4, which fills the 16 exactly.
    std::optional<std::string> out = condensed(R"({"t":"\ud83d\ude00 and a long tail of text"})", limits, 5);
    ASSERT_TRUE(out);
    base::Json json = base::parseJson(*out);
    EXPECT_EQ(*json.find("t")->asString(), "\U0001F600 and\n\u2026");
}

TEST(LineCondenser, GivesUpALineThatOutgrowsItsLimit) {
    const LineCondenser::Limits limits{.keep = 8, .limit = 64};
    // Each string is within `keep`, so nothing can be cut and the 323 bytes can't shrink below the
    // limit of 64.
    std::string many = "[";
    for (int i = 0; i < 40; ++i) many += R"("short",)";
    many += "1]";
    EXPECT_FALSE(condensed(many, limits, 7));
    EXPECT_TRUE(condensed(R"(["short"])", limits, 7));
}

}  // namespace
}  // namespace vexo::transcripts
