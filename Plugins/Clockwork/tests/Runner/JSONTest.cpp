// The plug-in's JSON value: what each kind of text reads as, the strict accessors, writing whole
// numbers, and equality.

#include "JSON.h"

#include "Base/JsonError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexo::clockwork {
namespace {

// Checks the JSON value by parsing short texts, reading them through accessors that give nothing
// on a wrong kind, writing them back and comparing them. Parsing throws on broken text, while a
// failed read or write gives an empty result, so callers have two ways of failing to handle.
TEST(JSONValue, EachKindOfTextReadsAsItsOwnCaseAndAccessorsNeverConvert) {
    EXPECT_EQ(JSON::parse("true"), JSON(true));
    EXPECT_EQ(JSON::parse("1"), JSON(1.0));
    EXPECT_EQ(JSON::parse("\"1\""), JSON(std::string("1")));
    EXPECT_EQ(JSON::parse("[]"), JSON(JSON::Array{}));
    EXPECT_EQ(JSON::parse("{}"), JSON(JSON::Object{}));
    EXPECT_TRUE(JSON::parse("null").isNull());
    EXPECT_THROW(JSON::parse("{"), base::JsonError);

    JSON object = JSON::parse(R"({"a": null, "n": 41.7, "m": -2.5, "s": "42", "b": true, "a": 3})");
    EXPECT_EQ(object["a"]->integer(), 3);  // the later of two equal keys
    // A member that is null reads the same as one that is missing.
    EXPECT_EQ(JSON::parse(R"({"a": null})")["a"], nullptr);
    EXPECT_EQ(object["missing"], nullptr);
    // The fraction is cut off toward zero: 41.7 gives 41 and -2.5 gives -2, not -3.
    EXPECT_EQ(object["n"]->integer(), 41);
    EXPECT_EQ(object["m"]->integer(), -2);
    EXPECT_FALSE(object["s"]->integer());
    EXPECT_FALSE(object["b"]->integer());
    EXPECT_FALSE(JSON(5.0).string());
    EXPECT_FALSE(JSON(1.0).boolean());
    // Too large for an integer, so the result is empty and not a wrapped or clamped number.
    EXPECT_FALSE(JSON(1e300).integer());
    EXPECT_FALSE(JSON(std::nan("")).integer());
    EXPECT_EQ(JSON(std::string("x"))["x"], nullptr);
}

TEST(JSONValue, WritesWholeNumbersBelowTenToTheFifteenthAsIntegers) {
    struct Case {
        double number;
        std::string text;
    };
    // 999,999,999,999,999 is the last whole number written digit by digit. One more makes 1e15,
    // which is written with an exponent.
    for (const Case& c : {Case{3.0, "3"}, Case{3.5, "3.5"}, Case{-7.0, "-7"}, Case{999'999'999'999'999.0, "999999999999999"},
                          Case{1e15, "1e+15"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JSON(c.number).text(), c.text);
    }
    // JSON has no form for infinity, so nothing is written.
    EXPECT_FALSE(JSON(INFINITY).text());
    // A missing value is written as null, and the later of the two "b" members wins, as in
    // parsing.
    JSON literal = JSON::object({{"b", JSON(std::string("a/b"))}, {"a", std::nullopt}, {"b", JSON(2.0)}});
    EXPECT_EQ(literal.text({.keys = base::JsonKeyOrder::sorted, .slash = base::JsonSlash::plain}), R"({"a":null,"b":2})");
}

TEST(JSONValue, ObjectsCompareByMembersAndNumbersAsDoubles) {
    EXPECT_EQ(JSON::parse(R"({"a":1,"b":[true,"x"]})"), JSON::parse(R"({"b":[true,"x"],"a":1.0})"));
    EXPECT_EQ(JSON(0.0), JSON(-0.0));
    // Numbers compare as doubles do, so NaN differs even from itself, while 0.0 equals -0.0.
    EXPECT_NE(JSON(std::nan("")), JSON(std::nan("")));
    EXPECT_NE(JSON(1.0), JSON(true));
    EXPECT_NE(JSON::parse("[1,2]"), JSON::parse("[2,1]"));
}

}  // namespace
}  // namespace vexo::clockwork
