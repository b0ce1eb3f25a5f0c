// Tests of reading a session's name from workspace.yaml and of finding a session's live holder.

#include "SessionLock.h"
#include "Workspace.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vexo::wingman {
namespace {

// Checks two readers of a session folder: the parser that takes the name from YAML text, and the
// search for the live process named by a lock file. The YAML cases cover quoting, block text,
// repeated keys and indented keys; a missing file gives an empty workspace.
TEST(Workspace, ReadsTheTopLevelName) {
    struct Case {
        std::string yaml;
        std::optional<std::string> name;
    };
    // Folded text (>) joins its lines with a space and literal text (|) keeps the breaks. The last
    // name line wins, even an empty one.
    const std::vector<Case> cases{
        {"id: x\nname: Fix the build\t \ncwd: /w\n", "Fix the build"},
        {"name: \"say \\\"hi\\\" c:\\\\x\"\n", "say \"hi\" c:\\x"},
        {"name: 'it''s'\n", "it's"},
        {"name: >\n  first\n  second\nnext: 1\n", "first second"},
        {"name: |\n  first\n\n  second\n", "first\n\nsecond"},
        {"name:\n", std::nullopt},
        {"  name: indented\n", std::nullopt},
        {"name: one\nname: two\n", "two"},
        {"name: one\nname:\n", std::nullopt},
        {"name: |\n  name: inside\n", "name: inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaml);
        EXPECT_EQ(Workspace::parse(c.yaml).name, c.name);
    }
    EXPECT_EQ(Workspace::read("/nonexistent/workspace.yaml"), Workspace{});
}

TEST(SessionLock, FirstLiveLockHolds) {
    testing::ScratchFolder folder;
    EXPECT_EQ(holder(folder / "missing"), std::nullopt);
    // Malformed names, non-positive numbers, a number with no live process and one too large for
    // 32 bits.
    for (std::string name : {"inuse..lock", "inuse.12.lock.old", "inuse.x.lock", "inuse.0.lock", "inuse.-1.lock",
                             "inuse.2147483647.lock", "inuse.99999999999.lock"})
        folder.file("s/" + name);
    EXPECT_EQ(holder(folder / "s"), std::nullopt);
    folder.file("s/inuse." + std::to_string(::getpid()) + ".lock");
    EXPECT_EQ(holder(folder / "s"), ::getpid());
    folder.file("s/inuse.1.lock");  // init: another user's process, so alive
    std::optional<std::int32_t> found = holder(folder / "s");
    // Folder order is unspecified, so either live lock may come first.
    EXPECT_TRUE(found == 1 || found == ::getpid());
}

}  // namespace
}  // namespace vexo::wingman
