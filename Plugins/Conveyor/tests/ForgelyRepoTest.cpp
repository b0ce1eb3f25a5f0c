// A repository's API path, request paths that keep every value in one segment, and the repository
// a remote URL names.

#include "API/ForgelyRepo.h"
#include "API/RunsPaths.h"

#include <gtest/gtest.h>

namespace vexo::conveyor {
namespace {

// Checks both directions between a repository and its text forms: building request paths from raw
// values, and reading owner and name out of a git remote. Neither test needs a service or a loop,
// as they call plain functions and compare results.
TEST(ForgelyRepos, PathsKeepEveryValueInOneSegment) {
    ForgelyRepo repo{"my org", "a/b"};
    EXPECT_EQ(repo.fullName(), "my org/a/b");
    // fullName() keeps the raw slash, while path() writes it as %2F; left raw, "a/b" would add a
    // segment to the path.
    EXPECT_EQ(repo.path(), "/repos/my%20org/a%2Fb");
    ForgelyRepo plain{"o", "n"};
    EXPECT_EQ(paths::runs(plain, 20), "/repos/o/n/actions/runs?limit=20");
    // A raw ? would end the path and start the query, cutting the id to "7".
    EXPECT_EQ(paths::run(plain, "7?x"), "/repos/o/n/actions/runs/7%3Fx");
    EXPECT_EQ(paths::logs(plain, "a/b", 12), "/repos/o/n/actions/runs/a%2Fb/logs?after=12");
    EXPECT_EQ(paths::workflows(plain), "/repos/o/n/actions/workflows");
    EXPECT_EQ(paths::dispatches(plain, "ci?.yml"), "/repos/o/n/actions/workflows/ci%3F.yml/dispatches");
    EXPECT_EQ(paths::runAction(plain, "50%", "cancel"), "/repos/o/n/actions/runs/50%25/cancel");
}

TEST(ForgelyRepos, RemotesOnTheServiceGiveOwnerAndName) {
    const std::vector<std::string> hosts{"git.forgely.test", "forgely.test"};
    struct Case {
        std::string remote;
        std::optional<ForgelyRepo> repo;
    };
    // Host case, a port, doubled slashes and a trailing slash do not matter. Only a lower-case
    // .git is removed, so Site.GIT keeps its ending, and a name that is nothing but .git gives no
    // repository. Exactly two path segments are needed, and the colon form needs a user before the
    // host.
    const Case cases[] = {
        {"https://forgely.test/ada/site.git", ForgelyRepo{"ada", "site"}},
        {"  https://forgely.test/ada/site  ", ForgelyRepo{"ada", "site"}},
        {"git@GIT.FORGELY.TEST:ada/site.git", ForgelyRepo{"ada", "site"}},
        {"git@git.forgely.test:/ada/site.git", ForgelyRepo{"ada", "site"}},
        {"ssh://git@git.forgely.test:2222/ada/site.git", ForgelyRepo{"ada", "site"}},
        {"https://ada@forgely.test/ada/site/", ForgelyRepo{"ada", "site"}},
        {"https://forgely.test//ada//Site.GIT", ForgelyRepo{"ada", "Site.GIT"}},
        {"https://forgely.test/my%20org/site", ForgelyRepo{"my org", "site"}},
        {"https://forgely.test/group/sub/site.git", std::nullopt},
        {"https://forgely.test/ada/.git", std::nullopt},
        {"https://forgely.test/ada", std::nullopt},
        {"https://elsewhere.test/ada/site.git", std::nullopt},
        {"git.forgely.test:ada/site.git", std::nullopt},
        {"git@elsewhere.test:ada/site.git", std::nullopt},
        {"git@git.forgely.test", std::nullopt},
        {"", std::nullopt},
    };
    // The remote is printed on a failure, since the loop would otherwise not tell which row went
    // wrong.
    for (const Case& c : cases) EXPECT_EQ(ForgelyRepo::remote(c.remote, hosts), c.repo) << c.remote;
}

}  // namespace
}  // namespace vexo::conveyor
