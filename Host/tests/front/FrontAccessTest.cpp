// The web front's request checks and targets, as pure functions.

#include "Front/FrontAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vexo::host {
namespace {

// Checks how a request target is split into a decoded path and query, and how secrets are compared
// and made. Nothing here needs a server or a connection.
TEST(FrontAccess, TargetsArePathsWithDecodedQueries) {
    std::optional<FrontTarget> target = parseFrontTarget("/window/a%20b?token=t1&window=x%2Fy&token=second&flag");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, "/window/a b");
    EXPECT_EQ(target->query.at("token"), "t1");  // the first of repeated keys
    EXPECT_EQ(target->query.at("window"), "x/y");
    EXPECT_EQ(target->query.at("flag"), "");
    // In turn: nothing at all, no leading slash, digits that are not hexadecimal, and escapes cut
    // short in the path and in a value.
    for (const char* broken : {"", "relative?token=a", "/?token=%zz", "/%4", "/?a=%"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(parseFrontTarget(broken));
    }
}

TEST(FrontAccess, TokensAreComparedWhole) {
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_FALSE(sameSecret("abd", "abc"));
    EXPECT_FALSE(sameSecret("ab", "abc"));
    EXPECT_FALSE(sameSecret("abcd", "abc"));
    EXPECT_FALSE(sameSecret("", "abc"));
    FrontAccess random = FrontAccess::random();
    EXPECT_EQ(random.token().size(), 64u);
    // Two tokens made one after the other must differ.
    EXPECT_NE(random.token(), FrontAccess::random().token());
}

}  // namespace
}  // namespace vexo::host
