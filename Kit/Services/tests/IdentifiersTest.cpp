// New ULIDs and names made into one segment of an API path.

#include "Kit/PathSegment.h"
#include "Kit/ULID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace vexo {
namespace {

// Ten characters of time and sixteen random ones make the 26. Both ULIDs at line end of this test
// are made for one instant, so the sixteen after the time must tell them apart.
TEST(ULIDs, CarryTheTimeThenRandomCharacters) {
    std::string zero = ULID::make(Date{});
    EXPECT_EQ(zero.size(), 26u);
    EXPECT_EQ(zero.substr(0, 10), "0000000000");
    // 2016-07-30 23:54:10.259 UTC, whose time part is known.
    std::string known = ULID::make(Date{std::chrono::milliseconds(1'469'922'850'259)});
    EXPECT_EQ(known.substr(0, 10), "01ARZ3NDEK");
    EXPECT_NE(ULID::make(Date{}), ULID::make(Date{}));
    for (const std::string& ulid : {zero, known})
        EXPECT_TRUE(std::ranges::all_of(ulid, [](char c) { return ULID::alphabet.find(c) != std::string_view::npos; }));
}

// Escaping works on UTF-8 bytes, so the two bytes of é give %C3%A9. A percent sign becomes %25,
// which keeps a name like "%2F" from decoding to a slash. "." and ".." are refused because URL
// resolution gives them a meaning of their own.
TEST(PathSegments, StayOneSegmentOrAreRefused) {
    struct Case {
        std::string name;
        std::optional<std::string> segment;
    } cases[] = {
        {"Demo.Site", "Demo.Site"},  {"a/b", "a%2Fb"},        {"..", std::nullopt}, {".", std::nullopt},
        {"", std::nullopt},          {"...", "..."},          {"a b?c#d", "a%20b%3Fc%23d"},
        {"~x_y-z", "~x_y-z"},        {"é", "%C3%A9"},         {"%2F", "%252F"},
    };
    for (const Case& c : cases) EXPECT_EQ(pathSegment(c.name), c.segment) << c.name;
}

}  // namespace
}  // namespace vexo
