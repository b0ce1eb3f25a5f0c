// Tests of reading git's porcelain status and the texts shown of it.

#include "GitStatus.h"

#include <gtest/gtest.h>

namespace vexo::dossier {
namespace {

TEST(GitStatus, PorcelainLinesCountWhereTheyBelong) {
    struct Case {
        std::string name;
        std::string porcelain;
        GitStatus status;
        std::string summary;
        std::optional<std::string> branchLine;
    };
    const Case cases[] = {
        {"clean branch without upstream", "# branch.oid 0123456789abcdef\n# branch.head main\n", {"main"}, "clean", "main"},
        {"detached", "# branch.oid 0123456789abcdef\n# branch.head (detached)\n", {"detached at 01234567"}, "clean",
         "detached at 01234567"},
        {"short commit id", "# branch.oid 0123\n# branch.head (detached)\n", {"detached at 0123"}, "clean",
         "detached at 0123"},
        {"no head at all", "", {}, "clean", std::nullopt},
        {"ahead and behind", "# branch.head main\n# branch.upstream origin/main\n# branch.ab +2 -1\n",
         {"main", 2, 1}, "clean", "main ↑2 ↓1"},
        {"ab with three pieces or junk", "# branch.head b\n# branch.ab +2 -1 x\n# branch.ab +x  -3\n",
         {"b", 0, 3}, "clean", "b ↓3"},
        {"entries",
         "# branch.head main\n"
         "1 MM N... 100644 100644 100644 a a f1\n"
         "1 .M N... 100644 100644 100644 a a f2\n"
         "1 A. N... 000000 100644 100644 0 a f3\n"
         "2 R. N... 100644 100644 100644 a a R100 new\told\n"
         "u UU N... 100644 100644 100644 100644 a b c f4\n"
         "! ignored.log\n"
         "? new.txt\n"
         "? other.txt\n"
         "1 M\n",
         {"main", 0, 0, 3, 2, 2, 1}, "1 conflicted · 3 staged · 2 modified · 2 untracked", "main"},
        {"only untracked", "? a\n", {std::nullopt, 0, 0, 0, 0, 1, 0}, "1 untracked", std::nullopt},
    };
    for (const Case& c : cases) {
        const GitStatus status = GitStatus::parse(c.porcelain);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(status.summary(), c.summary) << c.name;
        EXPECT_EQ(status.branchLine(), c.branchLine) << c.name;
    }
}

}  // namespace
}  // namespace vexo::dossier
