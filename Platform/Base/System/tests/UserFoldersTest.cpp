// Tests of the XDG folder rules.

#include "Base/UserFolders.h"

#include <gtest/gtest.h>

#include "TestSupport/ScopedEnvironment.h"

namespace vexo::base {
namespace {

using vexo::testing::ScopedEnvironment;

// Sets environment variables for a scope and checks which folders the XDG, home and tilde
// functions give for them. Results must follow changes made between two calls in the same test, so
// the functions cannot keep an earlier answer. The tilde cases run in both directions, expanding
// and abbreviating, and include near misses that must come back unchanged.
TEST(UserFolders, FollowTheXdgRules) {
    ScopedEnvironment home("HOME", "/home/tester");
    struct Case {
        std::optional<std::string> value;
        std::string data;
    };
    // Unset, empty and relative values all fall back to the folder under HOME; only an absolute
    // path is taken.
    const Case cases[] = {
        {std::nullopt, "/home/tester/.local/share"},
        {"", "/home/tester/.local/share"},
        {"relative/data", "/home/tester/.local/share"},
        {"/srv/data", "/srv/data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedEnvironment data("XDG_DATA_HOME", c.value);
        EXPECT_EQ(dataHome(), c.data);
    }

    ScopedEnvironment state("XDG_STATE_HOME", std::nullopt);
    ScopedEnvironment cache("XDG_CACHE_HOME", "./cache");
    EXPECT_EQ(stateHome(), "/home/tester/.local/state");
    EXPECT_EQ(cacheHome(), "/home/tester/.cache");
    // These objects cover the same variables as the two above and are destroyed before them, in
    // reverse order of declaration.
    ScopedEnvironment state2("XDG_STATE_HOME", "/var/state");
    ScopedEnvironment cache2("XDG_CACHE_HOME", "/var/cache");
    EXPECT_EQ(stateHome(), "/var/state");
    EXPECT_EQ(cacheHome(), "/var/cache");
}

TEST(UserFolders, HomeComesFromThePasswordEntryWithoutHome) {
    ScopedEnvironment home("HOME", std::nullopt);
    // The actual folder depends on the account running the test, so only its being absolute can be
    // checked.
    EXPECT_TRUE(homeFolder().is_absolute());
}

TEST(UserFolders, TildeAndTildeUserStandForHomeFoldersOnlyAsAWholeFirstComponent) {
    ScopedEnvironment home("HOME", "/home/tester");
    EXPECT_EQ(expandingTilde("~"), "/home/tester");
    EXPECT_EQ(expandingTilde("~/src"), "/home/tester/src");
    EXPECT_EQ(expandingTilde("~no-such-user-here/src"), "~no-such-user-here/src");
    // Relies on the system's root account having /root as its home.
    EXPECT_EQ(expandingTilde("~root/src"), "/root/src");
    EXPECT_EQ(expandingTilde("/srv/~"), "/srv/~");
    EXPECT_EQ(abbreviatingHome("/home/tester"), "~");
    EXPECT_EQ(abbreviatingHome("/home/tester/src/app"), "~/src/app");
    EXPECT_EQ(abbreviatingHome("/home/testers/app"), "/home/testers/app");
}

TEST(UserFolders, AbbreviatingAgainstAGivenHome) {
    struct Case {
        std::string path;
        std::string home;
        std::string shown;
    };
    // A home matches only at a component boundary, so "adamant" is not inside "ada", and a
    // trailing slash on the home makes no difference. A home of "/" or "" abbreviates nothing.
    const Case cases[] = {
        {"/home/ada", "/home/ada", "~"},
        {"/home/ada/x y", "/home/ada/", "~/x y"},
        {"/home/adamant", "/home/ada", "/home/adamant"},
        {"/srv/app", "/home/ada", "/srv/app"},
        {"/etc", "/", "/etc"},
        {"/etc", "", "/etc"},
    };
    for (const Case& c : cases) EXPECT_EQ(abbreviatingHome(c.path, c.home), c.shown) << c.path << " in " << c.home;
}

}  // namespace
}  // namespace vexo::base
