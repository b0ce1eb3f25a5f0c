// Tests of UUID text forms, parsing, ordering and random generation.

#include "Base/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace vexo::base {
namespace {

// Checks that a Uuid survives the trip to text and back, that parsing accepts just the hyphenated
// form in either letter case, and that order, hashing and random generation work on the bytes.
// Most checks go through fromString, so a fault in parsing shows up in several tests at once.
TEST(Uuid, TextFormsRoundTrip) {
    Uuid id(Uuid::Bytes{0xE6, 0x21, 0xE1, 0xF8, 0xC3, 0x6C, 0x49, 0x5A, 0x93, 0xFC, 0x0C, 0x24, 0x7A, 0x3E, 0x6E, 0x5F});
    EXPECT_EQ(id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(id.toLowercaseString(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(Uuid::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), id);
    EXPECT_EQ(Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), id);
    EXPECT_EQ(Uuid::fromString("e621E1F8-c36c-495A-93fc-0C247a3e6e5F"), id);
    EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(Uuid, RejectsOtherTexts) {
    // The texts differ from a valid one by a small change. The one with a missing hyphen and an
    // extra final digit still has 36 characters, so a length check alone would let it pass; the
    // leading plus catches number parsers that accept a sign.
    for (std::string_view text : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F",
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F ",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
             "E621E1F8-C36C-495A93FC-0C247A3E6E5F0",
             "E621E1F8_C36C-495A-93FC-0C247A3E6E5F",
             "+621E1F8-C36C-495A-93FC-0C247A3E6E5F",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Uuid::fromString(text), std::nullopt);
    }
}

TEST(Uuid, OrdersAndHashesByBytes) {
    // FF in the last byte against 01 in the first shows that the first byte weighs most.
    Uuid low = *Uuid::fromString("00000000-0000-0000-0000-0000000000FF");
    Uuid high = *Uuid::fromString("01000000-0000-0000-0000-000000000000");
    EXPECT_LT(low, high);
    EXPECT_NE(low, high);
    std::set<Uuid> ordered{high, low};
    EXPECT_EQ(*ordered.begin(), low);
    // The third element is low again, parsed from lowercase text, so equal bytes must hash and
    // compare alike to leave two elements.
    std::unordered_set<Uuid> hashed{low, high, *Uuid::fromString(low.toLowercaseString())};
    EXPECT_EQ(hashed.size(), 2u);
}

TEST(Uuid, RandomIsVersionFourAndDistinct) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        Uuid id = Uuid::random();
        std::string text = id.toString();
        // Index 14 opens the third group (8 + 1 + 4 + 1) and holds the version digit. Index 19
        // opens the fourth, where the variant bits 10 leave only 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string_view("89AB").find(text[19]), std::string_view::npos) << text;
        EXPECT_EQ(Uuid::fromString(text), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace vexo::base
