// The engine's JSON value: decoding, typed reads, literals, equality and the writing rules.

#include "Wire/JSON.h"

#include "Base/JsonError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexo::wire {
namespace {

// Takes JSON values from literals and from decoded text, and checks what they write, what typed
// reads return and when two values are equal. Numbers keep whole 64-bit integers apart from
// doubles, which the writing, reading and equality cases near 2^53, 2^63 and 2^64 rely on. Failure
// shows in different ways: decoding throws, a typed read or write returns an empty optional, and a
// lookup returns a null pointer.
TEST(JSON, WritingRules) {
    struct Case {
        JSON value;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles with a whole value drop the fraction, and 1e15 takes an exponent while 1e15 + 2 is
    // written in full to keep its last digit. A number made with its own text keeps that text.
    // Object keys come out sorted, and one infinity or NaN inside turns the whole value into
    // "null".
    for (const Case& c : {
             Case{JSON::decode("7"), "7"},
             Case{3.0, "3"},
             Case{-0.0, "-0"},
             Case{0.0, "0"},
             Case{JSON(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
             Case{JSON(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
             Case{JSON::number(100, "1e2"), "1e2"},
             Case{2.5, "2.5"},
             Case{0.1, "0.1"},
             Case{999999999999999.0, "999999999999999"},
             Case{-999999999999999.0, "-999999999999999"},
             Case{1e15, "1e+15"},
             Case{1e15 + 2, "1000000000000002"},
             Case{1e300, "1e+300"},
             Case{123456789012.5, "123456789012.5"},
             Case{"a/b \"q\" \\ \n", R"("a\/b \"q\" \\ \n")"},
             Case{JSON::array({true, false, nullptr, "x"}), R"([true,false,null,"x"])"},
             Case{JSON::object({{"b", 1}, {"a", JSON::array()}, {"c", JSON::object()}}), R"({"a":[],"b":1,"c":{}})"},
             Case{JSON::array({1, inf}), "null"},
             Case{JSON::object({{"n", std::nan("")}}), "null"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.data(), c.text);
    }
    EXPECT_EQ(*JSON("a/b").write(base::JsonSlash::plain), R"("a/b")");
    // Unlike data(), write() reports a number that JSON cannot express by returning nothing.
    EXPECT_FALSE(JSON(-inf).write());
}

TEST(JSON, DecodesEveryKind) {
    const JSON value = JSON::decode(R"({"b": true, "s": "true", "n": 1.5, "a": [null], "o": {}, "z": null})");
    EXPECT_EQ(value["b"]->kind(), JSON::Kind::boolean);
    EXPECT_EQ(value["s"]->kind(), JSON::Kind::string);
    EXPECT_EQ(value["n"]->kind(), JSON::Kind::number);
    EXPECT_EQ(value["a"]->kind(), JSON::Kind::array);
    EXPECT_EQ(value["o"]->kind(), JSON::Kind::object);
    EXPECT_EQ(value["z"]->kind(), JSON::Kind::null);
    // A missing key gives a null pointer, whereas "z" above gives a pointer to a JSON null.
    EXPECT_EQ(value["missing"], nullptr);
    EXPECT_EQ(JSON::decode(R"({"k": 1, "k": 2})"), JSON::object({{"k", 2}}));
    // Integers stay integers, beyond 2^53 too.
    EXPECT_EQ(JSON::decode("9007199254740993").data(), "9007199254740993");
    // 2^53 + 1 has no exact double; read as doubles, the two would be equal.
    EXPECT_NE(JSON::decode("9007199254740993"), JSON::decode("9007199254740992"));
    EXPECT_EQ(JSON::decode("18446744073709551615"), JSON(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(JSON::decode("18446744073709551615").data(), "18446744073709551615");
    // Among these are a trailing comma, a second value after the first and a byte that is not
    // UTF-8.
    for (std::string_view bad : {"", "{", "[1,]", "tru", "{\"a\":1} {}", "\"\xFF\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(JSON::decode(bad), base::JsonError);
    }
}

TEST(JSON, TypedReadsNeverConvert) {
    const JSON seven = JSON::decode("7");
    EXPECT_EQ(seven.asInt(), 7);
    EXPECT_EQ(seven.asDouble(), 7.0);
    EXPECT_FALSE(seven.asBool());
    EXPECT_FALSE(seven.asString());
    EXPECT_FALSE(JSON("5").asInt());
    EXPECT_FALSE(JSON(1).asBool());
    EXPECT_FALSE(JSON(3.5).asInt());
    // This double is 2^63, one more than the largest signed value; -2^63 below is exactly the
    // smallest and fits.
    EXPECT_FALSE(JSON(9223372036854775808.0).asInt());
    EXPECT_EQ(JSON(-9223372036854775808.0).asInt(), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(JSON(std::nan("")).asInt());
    for (const JSON& notObject : {JSON::array({1}), JSON("k"), JSON(), JSON(1)}) EXPECT_EQ(notObject["k"], nullptr);
}

TEST(JSON, LiteralsAndEquality) {
    EXPECT_EQ(JSON::object({{"k", 1}, {"k", "last"}}), JSON::object({{"k", "last"}}));
    EXPECT_EQ(JSON(1), JSON(1.0));
    EXPECT_EQ(JSON(-1), JSON::decode("-1.0"));
    EXPECT_NE(JSON(9007199254740993), JSON(9007199254740992.0));  // the double is 2^53, not the integer
    // The double literal rounds to 2^64, one more than the integer.
    EXPECT_NE(JSON(std::numeric_limits<std::uint64_t>::max()), JSON(18446744073709551615.0));
    // The kept text plays no part in equality.
    EXPECT_EQ(JSON::number(100, "1e2"), JSON(100));
    EXPECT_NE(JSON(1), JSON(true));
    EXPECT_NE(JSON("1"), JSON(1));
    EXPECT_NE(JSON(), JSON(false));
    // Key order does not matter and 1 equals 1.0 at any depth; array order does matter.
    EXPECT_EQ(JSON::decode(R"({"a":[1,{"b":null}],"c":"d"})"), JSON::decode(R"({"c":"d","a":[1.0,{"b":null}]})"));
    EXPECT_NE(JSON::array({1, 2}), JSON::array({2, 1}));
    EXPECT_NE(JSON(std::nan("")), JSON(std::nan("")));
}

}  // namespace
}  // namespace vexo::wire
