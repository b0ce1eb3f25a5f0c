// The JSON value tree: kinds, typed reads without conversion, look-up, equality, moves.

#include "Base/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexo::base {
namespace {

// Builds Json values through implicit conversions and the array, object and bigNumber factories,
// then reads them back through kind, the typed accessors, find and ==. A read of the wrong kind
// gives an empty optional or a null pointer, so many checks look for absence rather than a value.
// Tests with many inputs loop over a table, and SCOPED_TRACE names the row that failed. Each test
// makes its own values, so none depends on another having run.
TEST(Json, LiteralsGiveTheirKinds) {
    struct Case {
        const char* name;
        Json value;
        JsonKind kind;
    };
    // The kind follows the C++ type, not the value: 7 and 7u are integers, while 7.0 is floating
    // although it is whole. A big number is floating even when its double is infinite.
    const Case cases[] = {
        {"default", Json(), JsonKind::null},
        {"nullptr", nullptr, JsonKind::null},
        {"bool", true, JsonKind::boolean},
        {"int", 7, JsonKind::integer},
        {"unsigned", 7u, JsonKind::integer},
        {"uint64 max", std::numeric_limits<std::uint64_t>::max(), JsonKind::integer},
        {"double", 7.0, JsonKind::floating},
        {"c string", "7", JsonKind::string},
        {"std::string", std::string("7"), JsonKind::string},
        {"array", Json::array({1, "two"}), JsonKind::array},
        {"object", Json::object({{"a", 1}}), JsonKind::object},
        {"big number", Json::bigNumber(INFINITY, "1e400"), JsonKind::floating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.kind(), c.kind);
    }
}

TEST(Json, AccessorsNeverConvertBetweenKinds) {
    Json five = "5";
    EXPECT_EQ(*five.asString(), "5");
    EXPECT_FALSE(five.asInt64());
    EXPECT_FALSE(five.asDouble());

    Json one = 1;
    EXPECT_EQ(one.asInt64(), 1);
    EXPECT_EQ(one.asUInt64(), 1u);
    // EXPECT_FALSE on an optional checks that it is empty, not that it holds false.
    EXPECT_FALSE(one.asBool());
    // Stricter than ==, under which an integer and the same double are equal.
    EXPECT_FALSE(one.asDouble());
    EXPECT_EQ(one.asString(), nullptr);

    Json half = 0.5;
    EXPECT_EQ(half.asDouble(), 0.5);
    EXPECT_FALSE(half.asInt64());

    Json flag = true;
    EXPECT_EQ(flag.asBool(), true);
    EXPECT_FALSE(flag.asInt64());

    EXPECT_EQ(Json().asObject(), nullptr);
    EXPECT_EQ(Json::array().asObject(), nullptr);
    EXPECT_EQ(Json::object().asArray(), nullptr);
}

TEST(Json, IntegerRangesOfTheTwoIntegerReads) {
    Json negative = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(negative.asInt64(), std::numeric_limits<std::int64_t>::min());
    // The two reads overlap only from 0 to the int64 maximum. The int64 minimum has no unsigned
    // form, and the uint64 maximum has no signed one.
    EXPECT_FALSE(negative.asUInt64());

    Json huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_FALSE(huge.asInt64());
    EXPECT_EQ(huge.asUInt64(), std::numeric_limits<std::uint64_t>::max());
}

TEST(Json, BigNumberIsAFloatingValueWithItsText) {
    // The text is 2^64, one more than the largest uint64, so no integer read could hold it.
    Json big = Json::bigNumber(1.8446744073709552e19, "18446744073709551616");
    EXPECT_EQ(big.asDouble(), 1.8446744073709552e19);
    EXPECT_EQ(big.bigNumberText(), "18446744073709551616");
    // An ordinary double carries no text, which is how a caller can tell the two apart.
    EXPECT_FALSE(Json(1.5).bigNumberText());
    Json copy = big;
    EXPECT_EQ(copy.bigNumberText(), "18446744073709551616");
}

TEST(Json, FindGivesTheFirstOfDuplicateKeys) {
    Json object = Json::object({{"a", 1}, {"b", 2}, {"a", 3}});
    // Stops the test here on a null result, which the next check would dereference.
    ASSERT_NE(object.find("a"), nullptr);
    EXPECT_EQ(*object.find("a"), Json(1));
    EXPECT_EQ(object.find("c"), nullptr);
    // Array elements are not keys, so find gives null here although "a" is an element.
    EXPECT_EQ(Json::array({"a"}).find("a"), nullptr);
    EXPECT_EQ(Json("a").find("a"), nullptr);

    *object.find("b") = "changed";
    // Index 1 is "b". The assignment through find's pointer changed the tree itself, not a copy.
    EXPECT_EQ(*object.asObject()->at(1).value.asString(), "changed");
}

TEST(Json, Equality) {
    struct Case {
        const char* name;
        Json a;
        Json b;
        bool equal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Integers and doubles compare by exact value. 2^53+1 becomes 2^53 as a double, so casting the
    // integer before comparing would wrongly call them equal; uint64 max would round up to 2^64
    // the same way. Member order counts in objects, and the text of a big number does not.
    const Case cases[] = {
        {"integer and the same double", 3, 3.0, true},
        {"integer and a near double", 3, 3.5, false},
        {"2^53+1 is no double", (1LL << 53) + 1, static_cast<double>((1LL << 53) + 1), false},
        {"uint64 max and 2^64", std::numeric_limits<std::uint64_t>::max(), 18446744073709551616.0, false},
        {"2^63 as uint64 and double", 1ULL << 63, 9223372036854775808.0, true},
        {"int64 min and its double", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0, true},
        {"zero and minus zero", 0, -0.0, true},
        {"NaN", nan, nan, false},
        {"big number by value", Json::bigNumber(INFINITY, "1e400"), Json::bigNumber(INFINITY, "2e400"), true},
        {"number and string", 1, "1", false},
        {"bool and integer", true, 1, false},
        {"null and null", nullptr, Json(), true},
        {"arrays in order", Json::array({1, 2}), Json::array({1, 2}), true},
        {"arrays out of order", Json::array({1, 2}), Json::array({2, 1}), false},
        {"objects in order", Json::object({{"a", 1}, {"b", 2}}), Json::object({{"a", 1}, {"b", 2}}), true},
        {"objects out of order", Json::object({{"a", 1}, {"b", 2}}), Json::object({{"b", 2}, {"a", 1}}), false},
        {"nested numbers", Json::object({{"a", Json::array({1})}}), Json::object({{"a", Json::array({1.0})}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Both orders are checked because the operands may differ in kind.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(Json, MovingKeepsTheElementsInPlace) {
    std::string text(1000, 'x');
    Json array = Json::array({Json(text), 2});
    // This address stays good after the move only if the array's storage is handed over whole.
    const Json* firstElement = &array.asArray()->front();
    Json moved = std::move(array);
    EXPECT_EQ(&moved.asArray()->front(), firstElement);  // no element was copied
    EXPECT_EQ(*moved.asArray()->front().asString(), text);
}

}  // namespace
}  // namespace vexo::base
