// Kit versions: the text form, ordering and JSON.

#include "Kit/VEXOPlugin.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vexo {
namespace {

// Each line gives a text and its expected result. Parts left out become 0, so 2.5 reads as 2.5.0,
// and a sign is taken only before the first number, so +1.2 passes while 1.-2 does not.
TEST(Version, ParsesTextForms) {
    struct Case {
        std::string_view text;
        std::optional<Version> version;
    };
    for (const Case& c : {
             Case{"1", Version(1, 0, 0)},
             Case{"2.5", Version(2, 5, 0)},
             Case{"0.33.0", Version(0, 33, 0)},
             Case{"+1.2", Version(1, 2, 0)},
             Case{"-0", Version(0, 0, 0)},
             Case{"", std::nullopt},
             Case{"1.", std::nullopt},
             Case{".1", std::nullopt},
             Case{"1..2", std::nullopt},
             Case{"1.2.3.4", std::nullopt},
             Case{"1.-2", std::nullopt},
             Case{"v1", std::nullopt},
             Case{" 1", std::nullopt},
             Case{"1 ", std::nullopt},
             Case{"1.2 .3", std::nullopt},
             Case{"+-1", std::nullopt},
             Case{"99999999999999999999", std::nullopt},
         }) {
        // Names the text in a failure message, since all the cases share one expectation.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Version::parse(c.text), c.version);
    }
}

TEST(Version, OrdersByMajorMinorPatch) {
    EXPECT_LT(Version(0, 33, 0), Version(0, 33, 1));
    EXPECT_LT(Version(0, 33, 0), Version(1, 0, 0));
    // The major number decides first: 0.99.99 stays below 1.0.0 however large its later parts.
    EXPECT_GT(Version(1, 0, 0), Version(0, 99, 99));
    EXPECT_EQ(Version(0, 33, 0), Version::parse("0.33"));
    EXPECT_EQ(VEXOKit::version(), VEXOKit::compiledVersion);
    // Spelled out as a literal, so this line and the JSON text below change with the kit's
    // version.
    EXPECT_EQ(VEXOKit::compiledVersion.description(), "0.33.0");
    // The repeated 0.33.0 collapses into one element, while 0.0.33 has the same digits in another
    // place and must stay apart, which leaves 2.
    std::unordered_set<Version> set{Version(0, 33, 0), Version(0, 33, 0), Version(0, 0, 33)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Version, WritesAndReadsJSONAsOneString) {
    Data bytes = encodeJSON(VEXOKit::compiledVersion);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\"0.33.0\"");
    EXPECT_EQ(decodeJSON<Version>(bytes), VEXOKit::compiledVersion);

    // A well-formed JSON string, so the error has to come from reading the version.
    std::string notAVersion = "\"1.x\"";
    try {
        decodeJSON<Version>(std::span(reinterpret_cast<const std::uint8_t*>(notAVersion.data()), notAVersion.size()));
        FAIL() << "decoded a text that is not a version";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.debugDescription(), "not a version: 1.x");
    }
    std::string number = "1";
    try {
        decodeJSON<Version>(std::span(reinterpret_cast<const std::uint8_t*>(number.data()), number.size()));
        FAIL() << "decoded a number as a version";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
    }
}

}  // namespace
}  // namespace vexo
