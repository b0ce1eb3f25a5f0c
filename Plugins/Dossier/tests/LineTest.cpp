// Tests of decoding transcript lines: what a mistyped member loses, and what survives it.

#include "Line.h"

#include "Base/JsonParser.h"

#include <gtest/gtest.h>

namespace vexo::dossier {
namespace {

// Each test writes a transcript line as JSON text, parses it and decodes it into a Line, then
// checks which members are present. Two strictness levels are told apart: in the line itself a
// member of the wrong type is merely absent, while token usage, to-do lists and image sources are
// lost whole when one of their members is wrong. The helpers keep the tests to the JSON and its
// expected result.
std::optional<Line> decodeLine(std::string_view text) {
    base::Json json = base::parseJson(text);
    return Line::decode(json);
}

// Only for lines known to have a message whose content is a list: neither optional is checked, and
// std::get throws when the content is plain text.
const std::vector<Line::Block>& blocksOf(const Line& line) {
    return std::get<std::vector<Line::Block>>(*line.message->content);
}

TEST(Line, OnlyObjectsDecode) {
    EXPECT_FALSE(decodeLine(R"([1,2])"));
    EXPECT_FALSE(decodeLine(R"("user")"));
    EXPECT_TRUE(decodeLine(R"({})"));
}

TEST(Line, AMistypedMemberIsAbsentAndTheRestIntact) {
    // Whole numbers may be written with a fraction of zero, so 12.0 reads as 12, but 1.5 lines is
    // no count and is absent.
    const auto line = decodeLine(
        R"({"type":"user","isMeta":"yes","timestamp":17,"message":"hello","cwd":"/w","isSidechain":false,)"
        R"("totalCostUSD":2,"totalLinesAdded":12.0,"totalLinesRemoved":1.5})");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->type, "user");
    EXPECT_FALSE(line->isMeta);
    EXPECT_FALSE(line->timestamp);
    EXPECT_FALSE(line->message);
    EXPECT_EQ(line->cwd, "/w");
    // Compares with a present false; an absent member would not be equal to it.
    EXPECT_EQ(line->isSidechain, false);
    EXPECT_EQ(line->totalCostUSD, 2.0);
    EXPECT_EQ(line->totalLinesAdded, 12);
    EXPECT_FALSE(line->totalLinesRemoved);
}

TEST(Line, ScalarsReadStringsAndNumbers) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"42", "42"}, {R"("42")", "42"}, {"12.5", "12.5"}, {"-7", "-7"}, {"true", std::nullopt}, {"null", std::nullopt},
    };
    // The same JSON value is put at the top level and deep inside a tool's input, so both places
    // must treat it alike: 42 and "42" both give the text 42, while true and null give nothing.
    for (const auto& [written, text] : cases) {
        const auto line = decodeLine(R"({"prNumber":)" + written +
                                     R"(,"message":{"content":[{"type":"tool_use","input":{"taskId":)" + written + "}}]}}");
        ASSERT_TRUE(line) << written;
        EXPECT_EQ(line->prNumber ? std::optional(line->prNumber->text) : std::nullopt, text) << written;
        const auto& input = blocksOf(*line).at(0).input;
        ASSERT_TRUE(input) << written;
        EXPECT_EQ(input->taskId ? std::optional(input->taskId->text) : std::nullopt, text) << written;
    }
}

TEST(Line, ContentIsTextBlocksOrAbsent) {
    auto text = decodeLine(R"({"message":{"content":"hi"}})");
    EXPECT_EQ(std::get<std::string>(*text->message->content), "hi");
    auto blocks = decodeLine(R"({"message":{"content":[{"type":"text","text":"a"},{"kind":1}]}})");
    EXPECT_EQ(blocksOf(*blocks).size(), 2u);
    EXPECT_FALSE(blocksOf(*blocks)[1].type);
    // One element that is no object drops the whole list, though the message keeps its id. A block
    // that merely lacks a type, as above, stays in the list.
    auto mixed = decodeLine(R"({"message":{"id":"m","content":[{"type":"text"},3]}})");
    EXPECT_FALSE(mixed->message->content);
    EXPECT_EQ(mixed->message->id, "m");
}

TEST(Line, ToolResultContentJoinsItsTexts) {
    // An image adds neither text nor an empty line between its neighbours, and images alone give
    // an empty text, not an absent one. A single mistyped text or a stray number loses the texts
    // already found.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"("plain")", "plain"},
        {R"([{"type":"text","text":"one"},{"type":"image","source":{}},{"type":"text","text":"two"}])", "one\ntwo"},
        {R"([{"type":"image"}])", ""},
        {R"([{"text":"one"},{"text":5}])", std::nullopt},
        {R"([{"text":"one"},7])", std::nullopt},
        {"12", std::nullopt},
        {R"({"text":"x"})", std::nullopt},
    };
    for (const auto& [written, text] : cases) {
        const auto line = decodeLine(R"({"message":{"content":[{"type":"tool_result","content":)" + written + "}]}}");
        const auto& content = blocksOf(*line).at(0).content;
        // The content member is present in every case, even for 12 or an object; only its text may
        // be missing.
        ASSERT_TRUE(content) << written;
        EXPECT_EQ(content->text, text) << written;
    }
}

TEST(Line, StrictRecordsFailWhole) {
    auto usage = decodeLine(R"({"message":{"usage":{"input_tokens":"5","output_tokens":3}}})");
    EXPECT_FALSE(usage->message->usage);
    // A null counts as absent and does not fail the record, unlike the string "5" above, which
    // takes the valid output count down with it.
    auto whole = decodeLine(R"({"message":{"usage":{"input_tokens":12.0,"output_tokens":null}}})");
    ASSERT_TRUE(whole->message->usage);
    EXPECT_EQ(whole->message->usage->input_tokens, 12);
    EXPECT_FALSE(whole->message->usage->output_tokens);

    auto todos = decodeLine(
        R"({"message":{"content":[{"type":"tool_use","input":{"subject":"s","todos":[{"content":"a"},{"content":4}]}}]}})");
    const auto& input = blocksOf(*todos)[0].input;
    EXPECT_FALSE(input->todos);
    EXPECT_EQ(input->subject, "s");

    auto source = decodeLine(R"({"message":{"content":[{"type":"image","source":{"type":"base64","data":5}}]}})");
    EXPECT_FALSE(blocksOf(*source)[0].source);
}

}  // namespace
}  // namespace vexo::dossier
