// The check of a tool call's arguments against the tool's schema and the kit's limits, on a small
// tool that takes a URL, a tab name, a note, a long body, numbers, a flag and lists.

#include "Kit/MCP.h"
#include "Kit/MCPArguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexo {
namespace {

using Arguments = std::map<std::string, JSONValue>;

// The type is written last, so it would replace a "type" passed in more; limits such as maxLength
// stay beside it.
JSONValue typed(const char* type, JSONValue::Object more = {}) {
    more["type"] = type;
    return JSONValue(std::move(more));
}

// Neither name nor note sets a maxLength, so the kit's own limits decide: 200 characters for name,
// 65536 for note. The body raises its limit to 200000. The list few has a maxItems but no items
// schema, and url is the one required argument.
JSONValue smallTool() {
    // Used for the items of shots, this nested schema makes the check descend through a list into
    // an object. A refusal then has to name the whole way, as in shots[0].path.
    JSONValue shot = JSONValue(JSONValue::Object{
        {"type", "object"},
        {"properties", JSONValue(JSONValue::Object{{"label", typed("string")}, {"path", typed("string")}})},
        {"required", JSONValue::array({"path"})}});
    return JSONValue(JSONValue::Object{
        {"type", "object"},
        {"properties", JSONValue(JSONValue::Object{
                           {"url", typed("string")},
                           {"name", typed("string")},
                           {"note", typed("string")},
                           {"body", typed("string", {{"maxLength", 200000}})},
                           {"count", typed("integer")},
                           {"ratio", typed("number", {{"minimum", 0}, {"maximum", 1}})},
                           {"show", typed("boolean")},
                           {"tags", typed("array", {{"items", typed("string")}})},
                           {"few", typed("array", {{"maxItems", 2}})},
                           {"shots", typed("array", {{"items", shot}})},
                       })},
        {"required", JSONValue::array({"url"})}});
}

// The refusal of the arguments, or "" when they pass.
std::string refusal(const JSONValue& schema, const Arguments& arguments) {
    // Turns a refusal into text so that passing and refused calls fit one table. An exception of
    // another type is not caught here and fails the test instead of looking like a refusal.
    try {
        checkToolArguments(schema, arguments);
    } catch (const MCPToolError& error) {
        return error.description();
    }
    return "";
}

// The count is of pieces, not bytes: 65536 times the two-byte é is 131072 bytes. That such a note
// passes shows that the limit counts characters.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// The items are all alike, so a list of 101 against one of 100 differs in its length alone.
JSONValue listOf(std::size_t count, const JSONValue& item) { return JSONValue(JSONValue::Array(count, item)); }

// The call's arguments with the URL it requires and one more.
Arguments with(const std::string& key, JSONValue value) { return {{"url", "https://example.com/"}, {key, std::move(value)}}; }

// One table covers presence, type, range, length and control characters. The refusals are compared
// as whole texts, so changing a limit or the wording of a message means changing the table too.
TEST(MCPArguments, RefusesWhatTheSchemaAndTheLimitsDoNotAllow) {
    const double infinity = std::numeric_limits<double>::infinity();  // what 1e400 reads as
    // 4u << 20 is 4194304 characters, 64 times the limit of an ordinary text.
    const std::string fourMiB(4u << 20, 'a');
    struct Case {
        std::string label;
        Arguments arguments;
        std::string refused;  // "" for a call that passes
    };
    // A null counts as absent: the required url is refused, the optional count passes. For an
    // integer, 2.5 fails as not whole, while 2^64 is whole and fails on range. The short limit and
    // the ban on control characters go by the argument's name, so an undeclared title is held to
    // 200 characters and a note may hold a line feed. The NUL case passes its length of 3, as a
    // plain literal would end at the NUL.
    const Case cases[] = {
        {"the URL alone", {{"url", "https://example.com/"}}, ""},
        {"missing required", {}, "url is required."},
        {"null required", {{"url", nullptr}}, "url is required."},
        {"a null optional", with("count", nullptr), ""},
        {"a number for a text", {{"url", 5}}, "url must be a text."},
        {"a text for an integer", with("count", "7"), "count must be a whole number."},
        {"a text for a flag", with("show", "true"), "show must be true or false."},
        {"a text for a list", with("tags", "a"), "tags must be a list."},
        {"a fraction for an integer", with("count", 2.5), "count must be a whole number."},
        {"2^64 for an integer", with("count", 18446744073709551616.0), "count is out of range."},
        {"1e400 for an integer", with("count", infinity), "count is out of range."},
        {"1e400 for a number", with("ratio", infinity), "ratio is out of range."},
        {"-1e400 in an unknown argument", with("extra", -infinity), "extra is out of range."},
        {"above the maximum", with("ratio", 2), "ratio must be at most 1."},
        {"below the minimum", with("ratio", -0.5), "ratio must be at least 0."},
        {"a whole number", with("count", -42), ""},
        {"a 4 MiB text", with("note", fourMiB), "note is longer than 65536 characters."},
        {"64 Ki two-byte characters", with("note", repeated("\u00e9", 65536)), ""},
        {"a 4 MiB unknown argument", with("hostile", fourMiB), "hostile is longer than 65536 characters."},
        {"a long body under its raised maxLength", with("body", std::string(199999, 'b')), ""},
        {"a body past its raised maxLength", with("body", std::string(200001, 'b')),
         "body is longer than 200000 characters."},
        {"NUL in a name", with("name", std::string("a\0b", 3)), "name holds a control character."},
        {"a line feed in a name", with("name", "a\nb"), "name holds a control character."},
        {"DEL in a name", with("name", "a\x7f"), "name holds a control character."},
        {"C1 NEL in a name", with("name", "a\u0085"), "name holds a control character."},
        {"a line feed in a note", with("note", "a\nb"), ""},
        {"a 201-character name", with("name", std::string(201, 'n')), "name is longer than 200 characters."},
        {"a 200-character name of wide characters", with("name", repeated("\u540d", 200)), ""},
        {"a 4 MiB name", with("name", fourMiB), "name is longer than 200 characters."},
        {"a 201-character title nobody declared", with("title", std::string(201, 't')),
         "title is longer than 200 characters."},
        {"a long label deep down",
         with("shots", JSONValue::array({JSONValue::object({{"path", "/a.png"}, {"label", std::string(201, 'l')}})})),
         "shots[0].label is longer than 200 characters."},
        {"a nested required missing", with("shots", JSONValue::array({JSONValue::object({{"label", "a"}})})),
         "shots[0].path is required."},
        {"an item of the wrong type", with("tags", JSONValue::array({"a", 1})), "tags[1] must be a text."},
        {"a list too long", with("tags", listOf(101, "t")), "tags holds more than 100 items."},
        {"a list at the limit", with("tags", listOf(100, "t")), ""},
        {"a list past its maxItems", with("few", listOf(3, 1)), "few holds more than 2 items."},
        {"a long unknown list", with("extra", listOf(101, 1)), "extra holds more than 100 items."},
        {"an argument's name of 201 characters", with(std::string(201, 'k'), 1),
         "an argument's name is longer than 200 characters."},
        {"an argument's name with an escape", with("a\x1b[2J", 1), "an argument's name holds a control character."},
    };
    const JSONValue schema = smallTool();
    for (const Case& c : cases) {
        // Every case goes through the same comparison, so the label is what tells a failing one
        // from the rest.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(refusal(schema, c.arguments), c.refused);
    }
}

TEST(MCPArguments, BoundsUnknownArgumentsAndToolsWithoutASchema) {
    // The url is declared in the schema and does not count as unknown. The call therefore passes
    // with 101 arguments in all, 100 of them unknown.
    Arguments many{{"url", "https://example.com/"}};
    for (int i = 0; i < 100; ++i) many.emplace("extra" + std::to_string(i), i);
    EXPECT_EQ(refusal(smallTool(), many), "");
    // This is the 101st unknown argument. Its value is harmless, so the refusal comes from the
    // number of fields.
    many.emplace("one-more", 1);
    EXPECT_EQ(refusal(smallTool(), many), "the call has more than 100 unknown fields.");

    // A tool whose schema is no object, or names nothing: every text, number and list still bounded.
    for (const JSONValue& schema : {JSONValue(), JSONValue::object({{"type", "object"}})}) {
        // With nothing declared there is no type to break and nothing is required, so a text and a
        // number both pass.
        EXPECT_EQ(refusal(schema, {{"text", "hello"}, {"n", 3}}), "");
        // The limits reach into undeclared objects and lists as well. The 70000 characters are
        // over 65536, and the refusal still spells out the way to them.
        EXPECT_EQ(refusal(schema, {{"deep", JSONValue::object({{"inner", JSONValue::array({std::string(70000, 'x')})}})}}),
                  "deep.inner[0] is longer than 65536 characters.");
        // The stricter rule for name holds without a schema that declares it; a carriage return is
        // a control character.
        EXPECT_EQ(refusal(schema, {{"name", "tab\r"}}), "name holds a control character.");
    }
}

}  // namespace
}  // namespace vexo
