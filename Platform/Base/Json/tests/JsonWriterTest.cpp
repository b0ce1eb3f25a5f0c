// Writing trees as JSON text: options byte for byte, numbers, escapes, failures, round trips.

#include "Base/JsonWriter.h"

#include "Base/JsonParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexo::base {
namespace {

// Writes Json trees with writeJson, appendJson and appendJsonNumber and compares the text byte for
// byte. The shared sample is constant and has unsorted keys at both levels, empty containers and a
// slash, so that layout, key order and slash style each change its output. Failure shows as an
// empty optional or a false result. The last test sends written text back through parseJson to
// check that the tree survives.
const Json kSample = Json::object({
    {"b", Json::array({1, 2.5, "x/y"})},
    {"a", Json::object({{"z", nullptr}, {"e", Json::array()}, {"o", Json::object()}})},
    {"c", true},
});

TEST(JsonWriter, OptionsByteForByte) {
    struct Case {
        const char* name;
        JsonWriteOptions options;
        std::string_view text;
    };
    // The defaults are compact, in the object's own order, with slashes escaped. Sorting reaches
    // nested objects too: z, e, o becomes e, o, z. Pretty output indents by two spaces, keeps
    // empty containers on one line and ends without a line feed.
    const Case cases[] = {
        {"default", {}, R"({"b":[1,2.5,"x\/y"],"a":{"z":null,"e":[],"o":{}},"c":true})"},
        {"plain slash", {.slash = JsonSlash::plain}, R"({"b":[1,2.5,"x/y"],"a":{"z":null,"e":[],"o":{}},"c":true})"},
        {"sorted", {.keys = JsonKeyOrder::sorted}, R"({"a":{"e":[],"o":{},"z":null},"b":[1,2.5,"x\/y"],"c":true})"},
        {"pretty sorted plain",
         {.layout = JsonLayout::pretty, .keys = JsonKeyOrder::sorted, .slash = JsonSlash::plain},
         "{\n"
         "  \"a\" : {\n"
         "    \"e\" : [],\n"
         "    \"o\" : {},\n"
         "    \"z\" : null\n"
         "  },\n"
         "  \"b\" : [\n"
         "    1,\n"
         "    2.5,\n"
         "    \"x/y\"\n"
         "  ],\n"
         "  \"c\" : true\n"
         "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeJson(kSample, c.options), c.text);
    }
}

TEST(JsonWriter, SortingKeepsDuplicateKeysInOrder) {
    // Keys sort by their bytes: "B" (0x42) comes before "a" (0x61), and "ab" before "aé" because
    // 0x62 is less than 0xC3. The two "b" members must stay 1 then 3, since find gives the first
    // of them.
    Json object = Json::object({{"b", 1}, {"a", 2}, {"b", 3}, {"B", 4}, {"a\xC3\xA9", 5}, {"ab", 6}});
    EXPECT_EQ(writeJson(object, {.keys = JsonKeyOrder::sorted}), R"({"B":4,"a":2,"ab":6,"aé":5,"b":1,"b":3})");
    EXPECT_EQ(writeJson(object), R"({"b":1,"a":2,"b":3,"B":4,"aé":5,"ab":6})");
}

TEST(JsonWriter, Numbers) {
    struct Case {
        Json value;
        std::string_view text;
    };
    // Whole doubles lose their fraction mark and zero loses its sign. From 1e15 on they switch to
    // an exponent of at least two digits, while integers keep all their digits. A big number is
    // written from its double, not from its stored text.
    const Case cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {-3.0, "-3"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"},
        {-1e15, "-1e+15"},
        {1e20, "1e+20"},
        {1.5e-7, "1.5e-07"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {Json::bigNumber(1.2345678901234568e29, "123456789012345678901234567890"), "1.2345678901234568e+29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(writeJson(c.value), c.text);
    }
}

TEST(JsonWriter, NonFiniteNumbersFailTheWholeWrite) {
    const Json values[] = {
        INFINITY,
        Json::array({1, Json::object({{"x", std::numeric_limits<double>::quiet_NaN()}})}),
        Json::bigNumber(-INFINITY, "-1e400"),
    };
    for (const Json& value : values) {
        EXPECT_EQ(writeJson(value), std::nullopt);
        std::string out = "kept";
        EXPECT_FALSE(appendJson(out, value, {.layout = JsonLayout::pretty}));
        EXPECT_EQ(out, "kept");
    }
    std::string out = "n=";
    EXPECT_FALSE(appendJsonNumber(out, -INFINITY));
    EXPECT_TRUE(appendJsonNumber(out, 4.0));
    // The failed call added nothing, so the 4 directly follows the equals sign.
    EXPECT_EQ(out, "n=4");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string value;
        std::string_view text;
    };
    const Case cases[] = {
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("nul\0!", 5), R"("nul\u0000!")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
        {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(writeJson(c.value), c.text);
    }
}

TEST(JsonWriter, RoundTrips) {
    const std::string_view texts[] = {
        R"({"b":[1,-2,2.5,"x\/y",null,true,false],"a":{"a":{},"b":[]},"b":"dup"})",
        R"([18446744073709551615,-9223372036854775808,1e+300,5e-324])",
        R"(["caf\u00e9 \ud83d\ude00 \u0000 \u001f \"\\"])",
    };
    for (std::string_view text : texts) {
        SCOPED_TRACE(text);
        Json parsed = parseJson(text);
        for (JsonLayout layout : {JsonLayout::compact, JsonLayout::pretty}) {
            std::optional<std::string> written = writeJson(parsed, {.layout = layout});
            ASSERT_TRUE(written);
            EXPECT_EQ(parseJson(*written), parsed);
            // Writing the reparsed tree with the defaults must give the same text whichever layout
            // it went through.
            EXPECT_EQ(writeJson(parseJson(*written)), writeJson(parsed));
        }
    }
}

}  // namespace
}  // namespace vexo::base
