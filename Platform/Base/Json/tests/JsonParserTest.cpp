// Parsing JSON text into the tree: kinds of numbers, big numbers, strings and escapes, key
// order, and refused texts with the position of the fault.

#include "Base/JsonParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace vexo::base {
namespace {

// Checks the parser from text to tree: number kinds and ranges, strings, member order, refusals,
// the nesting limit and the reuse of one parser. Most tests loop over a table of texts and
// expected results, with SCOPED_TRACE naming the failing row. The one-off parseJson serves where
// no state matters; the later tests keep a single JsonParser across calls, so that what an earlier
// parse or error leaves behind can affect the next.
TEST(JsonParser, NumbersKeepIntegerAndFloatingKindsApart) {
    struct Case {
        std::string_view text;
        JsonKind kind;
        Json value;
    };
    const Case cases[] = {
        {"7", JsonKind::integer, 7},
        {"-7", JsonKind::integer, -7},
        {"-0", JsonKind::integer, 0},
        {"1.0", JsonKind::floating, 1.0},
        {"1e2", JsonKind::floating, 100.0},
        {"-0.0", JsonKind::floating, -0.0},
        {"9223372036854775807", JsonKind::integer, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", JsonKind::integer, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", JsonKind::integer, 1ULL << 63},
        {"18446744073709551615", JsonKind::integer, std::numeric_limits<std::uint64_t>::max()},
        {"1e-400", JsonKind::floating, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json parsed = parseJson(c.text);
        // The kind needs its own check, since == compares numbers across kinds and would let 100
        // pass for 100.0.
        EXPECT_EQ(parsed.kind(), c.kind);
        EXPECT_EQ(parsed, c.value);
        // Holds for 1e-400 too: a number too small for a double becomes a plain 0.0 and does not
        // keep its text.
        EXPECT_FALSE(parsed.bigNumberText());
    }
    // -0.0 equals 0.0, so the comparison above cannot see a lost sign.
    EXPECT_TRUE(std::signbit(*parseJson("-0.0").asDouble()));
}

// Integers outside the 64-bit ranges become the nearest double, and overflowing exponents become
// infinite. Both keep their digits, as 18446744073709551616 is one past the largest unsigned
// value.
TEST(JsonParser, NumbersBeyondTheMachineTypesKeepTheirText) {
    struct Case {
        std::string_view text;
        std::string_view number;
        double value;
    };
    const Case cases[] = {
        {"18446744073709551616", "18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", "-9223372036854775809", -9223372036854775808.0},
        {"1e400", "1e400", INFINITY},
        {"-1e400", "-1e400", -INFINITY},
        {"[1, 123456789012345678901234567890 ]", "123456789012345678901234567890", 1.2345678901234568e29},
        {R"({"a":-1E+400})", "-1E+400", -INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json parsed = parseJson(c.text);
        // Points into `parsed`: at the value itself, at the last element of an array, or at member
        // "a" of an object.
        const Json* number = &parsed;
        if (const JsonArray* array = parsed.asArray()) number = &array->back();
        if (parsed.asObject()) number = parsed.find("a");
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->kind(), JsonKind::floating);
        // The text must be the bare number, without the space before "]" in the array case.
        EXPECT_EQ(number->bigNumberText(), c.number);
        EXPECT_EQ(number->asDouble(), c.value);
    }
}

TEST(JsonParser, ObjectsKeepOrderAndDuplicateKeys) {
    Json parsed = parseJson(R"({"b":1,"a":2,"b":3,"c":{"z":null,"y":[true,false]}})");
    const JsonObject& members = *parsed.asObject();
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].key, "b");
    EXPECT_EQ(members[1].key, "a");
    EXPECT_EQ(members[2].key, "b");
    // With "b" present twice, find returns the first, 1 and not 3.
    EXPECT_EQ(*parsed.find("b"), Json(1));
    // Object equality depends on order, so this also proves that "z" stays ahead of "y".
    EXPECT_EQ(*parsed.find("c"), Json::object({{"z", nullptr}, {"y", Json::array({true, false})}}));
}

// Puts each literal through every place a string can stand: alone, as an array element, as a key
// and as a member value. The long ones carry their escape at the very end or have none, so the
// stretch before it must be copied whole.
TEST(JsonParser, StringsAloneInArraysAndAsKeys) {
    struct Case {
        std::string_view literal;
        std::string value;
    };
    const Case cases[] = {
        {R"("caf\u00e9")", "caf\xC3\xA9"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("say \"hi\"")", "say \"hi\""},
        {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {R"("")", ""},
        {R"(" spaced , [out] ")", " spaced , [out] "},
        {R"("a long string without any escape that is well past thirty-two bytes")",
         "a long string without any escape that is well past thirty-two bytes"},
        {R"("a long string with one escape at the very end, past thirty-two\n")",
         "a long string with one escape at the very end, past thirty-two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        std::string literal(c.literal);
        EXPECT_EQ(parseJson(literal), Json(c.value));
        // White space differs around the two copies, so the end of a string is not tied to one
        // following character.
        EXPECT_EQ(parseJson("[ " + literal + " ,\n" + literal + "\t]"), Json::array({c.value, c.value}));
        Json object = parseJson("{" + literal + " : " + literal + " , \"next\":" + literal + "}");
        ASSERT_EQ(object.asObject()->size(), 2u);
        EXPECT_EQ(object.asObject()->front().key, c.value);
        EXPECT_EQ(object.asObject()->front().value, Json(c.value));
        EXPECT_EQ(*object.find("next"), Json(c.value));
    }
}

TEST(JsonParser, ScalarAndEmptyDocuments) {
    EXPECT_EQ(parseJson("true"), Json(true));
    // White space around a lone value is accepted.
    EXPECT_EQ(parseJson(" null "), Json());
    EXPECT_EQ(parseJson("\"x\""), Json("x"));
    EXPECT_EQ(parseJson("[]"), Json::array());
    EXPECT_EQ(parseJson("{}"), Json::object());
    EXPECT_EQ(parseJson("[[],{}]"), Json::array({Json::array(), Json::object()}));
}

TEST(JsonParser, RefusedTextsSayWhereAndWhy) {
    struct Case {
        std::string_view name;
        std::string text;
        std::size_t position;
        std::string_view reason;
    };
    // Positions depend on the fault. Invalid UTF-8 and control characters are reported at the byte
    // itself, a bad escape or an unclosed string at the opening quote, and a missing value at the
    // end of the text. In {"a":1,} the comma is byte 6, and that is the position given rather than
    // the bracket's.
    const Case cases[] = {
        {"trailing comma in array", "[1,2,]", 4, "trailing comma"},
        {"trailing comma in object", R"({"a":1,})", 6, "trailing comma"},
        {"raw control byte", "[\"ab\ncd\"]", 4, "control character in a string"},
        {"invalid UTF-8", "[\"ab\xFF\"]", 4, "invalid UTF-8"},
        {"invalid UTF-8 in a key", "{\"\xC3\x28\":1}", 2, "invalid UTF-8"},
        {"byte-order mark", "\xEF\xBB\xBF{}", 0, "byte-order mark"},
        {"two documents", "{} {}", 3, "text after the value"},
        {"two scalar documents", "1 2", 2, "text after the value"},
        {"two strings", R"("a" "b")", 4, "text after the value"},
        {"big number then more", "1e400 2", 6, "text after the value"},
        {"empty text", "", 0, "no value"},
        {"blank text", "  ", 2, "no value"},
        {"unterminated string", R"(["abc)", 1, "unterminated string"},
        {"lone surrogate", R"(["\ud800"])", 1, "invalid string escape"},
        {"bad escape", R"(["\x"])", 1, "invalid string escape"},
        {"leading zero", "[01]", 1, "invalid number"},
        {"bad big number", "[1e400x]", 1, "invalid number"},
        {"bad literal", "[tru]", 1, "invalid literal"},
        {"unterminated array", "[1,2", 4, "unterminated array or object"},
        {"missing colon", R"({"a" 1})", 5, "unexpected character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseJson(c.text);
            // Reached only when no exception came, which would otherwise pass unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const JsonError& error) {
            EXPECT_EQ(error.position(), c.position) << error.what();
            EXPECT_EQ(error.reason(), c.reason) << error.what();
        }
    }
}

// Alternates arrays on even levels and objects on odd ones, so the limit is tried with both: depth
// 3 gives [{"a":[0]}].
std::string nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? R"({"a":)" : "[";
    text += "0";
    // Closes from the innermost level outwards. The decrement sits in the condition because the
    // index is unsigned and could never drop below 0.
    for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
    return text;
}

// Takes the caller's parser, so that repeated failures hit the same buffers.
void expectTooDeep(JsonParser& parser, std::size_t depth) {
    SCOPED_TRACE(depth);
    try {
        parser.parse(nested(depth));
        ADD_FAILURE() << "parsed";
    } catch (const JsonError& error) {
        EXPECT_EQ(error.reason(), "nesting too deep");
    }
}

TEST(JsonParser, NestingBeyond1024IsRefusedNotOverflowed) {
    JsonParser parser;
    EXPECT_NO_THROW(parser.parse(nested(1024)));
    // One level past the limit checks the exact boundary; 20000 checks that far deeper text gets
    // the same orderly refusal.
    expectTooDeep(parser, 1025);
    expectTooDeep(parser, 20000);
}

TEST(JsonParser, ParsesInPlaceOrFromItsOwnCopy) {
    JsonParser parser;
    std::string padded = R"({"a":[1,2,3]})";
    // Makes sure there are at least 64 spare bytes, which jsonSlack then reports, so the text is
    // parsed where it lies.
    padded.reserve(padded.size() + kJsonPadding);
    EXPECT_EQ(parser.parse(padded, jsonSlack(padded)), Json::object({{"a", Json::array({1, 2, 3})}}));

    // A text cut out of a larger buffer whose bytes after it are garbage.
    std::string buffer = R"([1,"x"]{{{{)" + std::string(100, '"');
    // The text is the first 7 bytes; 4 braces and 100 quotes follow, so the slack is 104. None of
    // them may leak into the result.
    EXPECT_EQ(parser.parse(std::string_view(buffer).substr(0, 7), buffer.size() - 7), Json::array({1, "x"}));

    // Without slack: copied, so a text right at the end of an allocation is safe.
    auto exact = std::make_unique<char[]>(5);
    // Exactly five bytes with no terminating zero, so there is nothing readable behind the text to
    // rely on.
    std::memcpy(exact.get(), "[123]", 5);
    EXPECT_EQ(parser.parse(std::string_view(exact.get(), 5)), Json::array({123}));
}

TEST(JsonParser, AParserIsReusableAfterErrorsAndHugeTexts) {
    JsonParser parser;
    // Fails with an array still open, so the next parse shows that no nesting is carried over.
    EXPECT_THROW(parser.parse("[1,"), JsonError);
    EXPECT_EQ(parser.parse("[1]"), Json::array({1}));
    EXPECT_THROW(parser.parse("\"\xFF\""), JsonError);
    EXPECT_EQ(parser.parse("\"ok\""), Json("ok"));

    // Past 16 MiB the parser gives its buffers back afterwards; it must still work as before.
    std::string huge;
    huge.reserve((17 << 20) + kJsonPadding);
    // 17 MiB of plain characters takes the text over the 16 MiB mark.
    huge.append("[\"").append(17 << 20, 'x').append("\"]");
    Json parsed = parser.parse(huge, jsonSlack(huge));
    EXPECT_EQ(parsed.asArray()->front().asString()->size(), 17u << 20);
    EXPECT_EQ(parser.parse("{\"a\":[true]}"), Json::object({{"a", Json::array({true})}}));
    // The nesting limit must be unchanged once the buffers have been given back.
    EXPECT_NO_THROW(parser.parse(nested(1024)));
    expectTooDeep(parser, 1025);
}

}  // namespace
}  // namespace vexo::base
