// JSON values of tool arguments and schemas, the typed reads of a tool call's arguments and its stage
// operations.

#include "Kit/MCP.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unordered_set>

namespace vexo {
namespace {

using testing::bytes;
using testing::text;

TEST(JSONValue, TypedReads) {
    // An empty optional means that the read must give nothing. Each value is put through all four
    // reads, so a case also checks the conversions that must not happen.
    struct Case {
        JSONValue value;
        std::optional<std::int64_t> asInt;
        std::optional<double> asDouble;
        std::optional<std::string> asString;
        std::optional<bool> asBool;
    };
    // Whole doubles read as integers if they fit 64 bits: -2^63 is exactly INT64_MIN, while 2^63
    // is one past the largest and gives nothing. A text reads as an integer when it is an optional
    // sign and digits, so "+42" gives 42, but a leading space, "4.0", "1e3" or twenty nines give
    // nothing. No text reads as a double, and true does not read as 1.
    for (const Case& c : {
             Case{3.0, 3, 3.0, {}, {}},
             Case{3.5, {}, 3.5, {}, {}},
             Case{9.3e18, {}, 9.3e18, {}, {}},
             Case{-9223372036854775808.0, INT64_MIN, -9223372036854775808.0, {}, {}},
             Case{9223372036854775808.0, {}, 9223372036854775808.0, {}, {}},
             Case{1, 1, 1.0, {}, {}},
             Case{"42", 42, {}, "42", {}},
             Case{"+42", 42, {}, "+42", {}},
             Case{"-7", -7, {}, "-7", {}},
             Case{" 42", {}, {}, " 42", {}},
             Case{"4.0", {}, {}, "4.0", {}},
             Case{"1e3", {}, {}, "1e3", {}},
             Case{"", {}, {}, "", {}},
             Case{"+", {}, {}, "+", {}},
             Case{"99999999999999999999", {}, {}, "99999999999999999999", {}},
             Case{"1", 1, {}, "1", {}},
             Case{true, {}, {}, {}, true},
             Case{nullptr, {}, {}, {}, {}},
         }) {
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asString(), c.asString);
        EXPECT_EQ(c.value.asBool(), c.asBool);
    }
}

TEST(JSONValue, SubscriptsAndContainers) {
    JSONValue object = JSONValue::object({{"url", "https://example.com"}, {"n", 2}});
    EXPECT_EQ(object["url"], JSONValue("https://example.com"));
    EXPECT_EQ(object["missing"], std::nullopt);
    JSONValue array = JSONValue::array({1, "two"});
    // A list is not indexed by a text, even one that looks like a position.
    EXPECT_EQ(array["0"], std::nullopt);
    EXPECT_EQ(array.asArray()->size(), 2u);
    // Subscripting a value that is no object gives nullopt, the same answer as for a missing key.
    // The container reads answer with a null pointer instead, so they need a check before use.
    EXPECT_EQ(JSONValue()["x"], std::nullopt);
    EXPECT_EQ(JSONValue().asObject(), nullptr);
    EXPECT_EQ(JSONValue(1).asBool(), std::nullopt);
}

TEST(JSONValue, EqualityAndHashing) {
    EXPECT_EQ(JSONValue(5), JSONValue(5.0));
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    // Equal values must hash alike, or an unordered set could hold both. The two zeros compare
    // equal but differ in their sign bit, so a hash of the raw bits would break this.
    EXPECT_EQ(std::hash<JSONValue>()(JSONValue(0.0)), std::hash<JSONValue>()(JSONValue(-0.0)));
    // NaN follows the floating-point rule and is unequal even to itself, so a set could not find
    // it again.
    EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
    EXPECT_NE(JSONValue(1), JSONValue(true));
    EXPECT_NE(JSONValue("1"), JSONValue(1));
    EXPECT_NE(JSONValue(), JSONValue(false));
    EXPECT_EQ(JSONValue::object({{"a", 1}, {"b", 2}}), JSONValue::object({{"b", 2}, {"a", 1}}));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
    // 1 and 1.0 are one value; with the text "1" and null that leaves three.
    std::unordered_set<JSONValue> set{JSONValue(1), JSONValue(1.0), JSONValue("1"), JSONValue()};
    EXPECT_EQ(set.size(), 3u);
}

TEST(JSONValue, ReadsAndWritesJSON) {
    struct Case {
        std::string_view json;
        std::string_view written;  // empty: does not decode
    };
    // Numbers come out in the shorter of plain and exponent form: 1e15 becomes 1e+15, yet 2^64
    // keeps its 20 digits because the exponent form would take 22 characters. Negative zero loses
    // its sign, object keys come out sorted, and a slash is written escaped.
    for (const Case& c : {
             Case{"42", "42"},
             Case{"42.5", "42.5"},
             Case{"1e20", "1e+20"},
             Case{"3.0", "3"},
             Case{"-0.0", "0"},
             Case{"1e15", "1e+15"},
             Case{"999999999999999", "999999999999999"},
             Case{"18446744073709551616", "18446744073709551616"},
             Case{"null", "null"},
             Case{R"({"b":[true,null],"a":"x\/y"})", R"({"a":"x\/y","b":[true,null]})"},
             Case{"1e400", ""},
         }) {
        SCOPED_TRACE(c.json);
        if (c.written.empty()) {
            // 1e400 is well-formed JSON but too large for a double, so the error must be a type
            // mismatch. FAIL returns from the test rather than throwing, so the handler below
            // cannot swallow it.
            try {
                decodeJSON<JSONValue>(bytes(c.json));
                FAIL();
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            }
            continue;
        }
        EXPECT_EQ(text(encodeJSON(decodeJSON<JSONValue>(bytes(c.json)))), c.written);
    }
    EXPECT_EQ(decodeJSON<JSONValue>(bytes("42")), JSONValue(42));
    // JSON has no way to write infinity, so the encoder has to throw.
    EXPECT_THROW(encodeJSON(JSONValue(INFINITY)), EncodingError);
}

// Stands in for a session's stage. The calls under test reach it through the three functions of
// stage(), and the tests look at these fields to see what got through.
class MCPCallTest : public ::testing::Test {
protected:
    std::vector<OpenTab> tabs;
    // Closing a tab only records its id here; the tab stays in tabs, so the list does not shrink
    // after closeTab.
    std::vector<UUID> closed;
    // When set, opening a tab returns no id, which the call has to report as a stage that is gone.
    bool stageGone = false;

    // The functions hold this rather than copies, so a test can change tabs or stageGone after it
    // has built its call. The fixture has to outlive each call made from the stage.
    MCPStage stage() {
        return MCPStage{
            [this] { return tabs; },
            [this](const std::string& type, const std::optional<std::string>& title,
                   const std::optional<Data>& state) -> std::optional<UUID> {
                if (stageGone) return std::nullopt;
                UUID id = UUID::random();
                tabs.push_back(OpenTab{TabInfo{id, type, title.value_or("")}, state});
                return id;
            },
            [this](const UUID& id) { closed.push_back(id); },
        };
    }
};

TEST_F(MCPCallTest, StageOperations) {
    MCPCall call(SessionID("s1"), {{"url", "https://example.com"}}, stage());
    EXPECT_TRUE(call.hasStage());
    EXPECT_EQ(call.arguments().at("url").asString(), "https://example.com");

    UUID first = call.openTab("preview.preview", "Docs", std::nullopt, MCPPlacement::besideCaller);
    UUID second = call.openTab("preview.preview", "Docs", Data{1}, MCPPlacement::besideCaller);
    EXPECT_EQ(call.stageTabs().size(), 2u);
    // Both tabs are titled "Docs", and the lookup gives the one opened first. It is also
    // case-sensitive, so "docs" finds nothing.
    EXPECT_EQ(call.tab("Docs")->info.id, first);
    EXPECT_EQ(call.tab("docs"), std::nullopt);

    call.closeTab(second);
    EXPECT_EQ(closed, std::vector<UUID>{second});
    try {
        call.closeTab(UUID::random());
        FAIL();
    } catch (const MCPToolError& error) {
        EXPECT_EQ(error.description(), "that tab isn't on this session's stage");
    }
    // Still one: the unknown id was refused before the stage's close function ran.
    EXPECT_EQ(closed.size(), 1u);

    stageGone = true;
    try {
        call.openTab("preview.preview", std::nullopt, std::nullopt, MCPPlacement::besideCaller);
        FAIL();
    } catch (const MCPToolError& error) {
        EXPECT_EQ(error.description(), "this session's stage is gone");
    }
}

// The stage itself is optional. Without one, reading the tabs fails just as opening or closing
// does, rather than giving an empty list, and the message names the session.
TEST_F(MCPCallTest, WithoutAStageEveryStageOperationFails) {
    MCPCall call(SessionID("abc-1"), {}, std::nullopt);
    EXPECT_FALSE(call.hasStage());
    const std::string expected = "this session (abc-1) has no stage in VEXO";
    auto expectNoStage = [&](const std::function<void()>& operation) {
        try {
            operation();
            // ADD_FAILURE records the failure and goes on, so the remaining operations are still
            // checked.
            ADD_FAILURE() << "did not fail";
        } catch (const MCPToolError& error) {
            EXPECT_EQ(error.description(), expected);
        }
    };
    expectNoStage([&] { call.stageTabs(); });
    expectNoStage([&] { call.tab("x"); });
    expectNoStage([&] { call.openTab("t", std::nullopt, std::nullopt, MCPPlacement::besideCaller); });
    expectNoStage([&] { call.closeTab(UUID::random()); });
}

TEST(MCPCall, TypedReadsNameTheArgument) {
    MCPCall call(SessionID("s1"),
                 {{"text", "hello"},
                  {"number", 7},
                  {"fraction", 2.5},
                  {"huge", 18446744073709551616.0},
                  {"digits", "7"},
                  {"flag", true},
                  {"items", JSONValue::array({1, 2})},
                  {"nothing", nullptr}},
                 std::nullopt);
    EXPECT_EQ(call.text("text"), "hello");
    EXPECT_EQ(call.optionalText("absent"), std::nullopt);
    EXPECT_EQ(call.optionalText("nothing"), std::nullopt);
    // An explicit null is treated as an absent argument, so tools need not tell the two apart.
    EXPECT_EQ(call.argument("nothing"), nullptr);
    EXPECT_EQ(call.integer("number"), 7);
    EXPECT_EQ(call.boolean("flag"), true);
    EXPECT_EQ(call.list("items")->size(), 2u);
    EXPECT_EQ(call.list("absent"), nullptr);

    struct Case {
        std::function<void()> read;
        std::string refused;
    };
    // These reads are stricter than those of JSONValue: asInt takes the text "42" as 42, but
    // integer refuses "7". The message starts with the argument's name, and 2^64 is told apart
    // from 2.5 as out of range rather than not whole.
    for (const Case& c : {
             Case{[&] { call.text("absent"); }, "absent is required."},
             Case{[&] { call.text("number"); }, "number must be a text."},
             Case{[&] { call.optionalText("flag"); }, "flag must be a text."},
             Case{[&] { call.integer("fraction"); }, "fraction must be a whole number."},
             Case{[&] { call.integer("digits"); }, "digits must be a whole number."},
             Case{[&] { call.integer("huge"); }, "huge is out of range."},
             Case{[&] { call.boolean("text"); }, "text must be true or false."},
             Case{[&] { call.list("text"); }, "text must be a list."},
         }) {
        SCOPED_TRACE(c.refused);
        try {
            c.read();
            ADD_FAILURE() << "read";
        } catch (const MCPToolError& error) {
            EXPECT_EQ(error.description(), c.refused);
        }
    }
}

TEST_F(MCPCallTest, ToolsOpenTabsUpToTheBoundOfAStage) {
    MCPCall call(SessionID("s1"), {}, stage());
    // The loop follows the constant, but the message expected below spells out 32, so a new bound
    // needs both changed.
    for (std::size_t i = 0; i < MCPLimits::stageTabs; ++i)
        call.openTab("preview.preview", "Tab " + std::to_string(i), std::nullopt, MCPPlacement::besideCaller);
    try {
        call.openTab("preview.preview", "One more", std::nullopt, MCPPlacement::besideCaller);
        FAIL();
    } catch (const MCPToolError& error) {
        EXPECT_EQ(error.description(),
                  "this session already has 32 tabs open, the most its tools may open; show it in one of them by its name");
    }
    // The refused tab never reached the stage's open function, which would have added it.
    EXPECT_EQ(tabs.size(), MCPLimits::stageTabs);
    tabs.pop_back();  // the person closed one
    // The bound is on tabs open now, not on tabs ever opened: with 31 left there is room for one
    // again.
    call.openTab("preview.preview", "One more", std::nullopt, MCPPlacement::besideCaller);
    EXPECT_EQ(tabs.back().info.title, "One more");
}

}  // namespace
}  // namespace vexo
