// Finding a folder's repository on the service from its git remotes, on repositories the test
// makes: which remote counts, the forms a remote takes, the branch, and folders git cannot help with.

#include "Model/RepositoryLookup.h"

#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>

namespace vexo::conveyor {
namespace {

using vexo::testing::GitSandbox;
using vexo::testing::ScratchFolder;

// A remote counts when its host is in this list. Both names appear in the cases below, while
// elsewhere.test is left out so that a remote there has to be passed over.
const std::vector<std::string> hosts{"git.forgely.test", "forgely.test"};

class RepositoryLookup : public ::testing::Test {
protected:
    // A repository with one commit whose remotes are these (name, URL), in this order.
    std::string repository(const std::string& name, const std::vector<std::pair<std::string, std::string>>& remotes) {
        // The commit matters as much as the folder: without one there would be nothing for the
        // detached head test to check out.
        std::filesystem::path folder = sandbox.committed(name, {{"a.txt", "a\n"}});
        // Adding them one at a time keeps the order in which the test lists them. The case with
        // "mirror" before "fork" rests on it, since sorting by name would put "fork" first and
        // give f/site instead of m/site.
        for (const auto& [remote, url] : remotes) sandbox.git(folder, {"remote", "add", remote, url});
        return folder.string();
    }

    // Declared before the sandbox, whose initializer reads scratch.path(); members are built in
    // the order of declaration.
    ScratchFolder scratch;
    GitSandbox sandbox{scratch.path()};
    GitCommand git = GitCommand(std::string(GitCommand::defaultProgram), lookupLimit);
};

TEST_F(RepositoryLookup, TheRemoteOnTheServiceNamedOriginWinsElseTheFirstListed) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> remotes;
        // No value means that the folder must come back as not on the service.
        std::optional<ForgelyRepo> repo;
    };
    // The first three rows settle which remote wins: an "origin" on another host loses to
    // "upstream", an "origin" on the service beats a "mirror" listed earlier, and without such an
    // "origin" the first one listed is taken. The rest vary a single URL: the host matches in any
    // case, a port, a user and a trailing slash are dropped, and only a lowercase ".git" is cut,
    // so "Site.GIT" stays whole. Three path parts, an empty name, or the short form without a user
    // give no repository.
    const Case cases[] = {
        {{{"origin", "https://elsewhere.test/a/b.git"}, {"upstream", "https://forgely.test/up/site.git"}},
         ForgelyRepo{"up", "site"}},
        {{{"mirror", "https://forgely.test/m/site.git"}, {"origin", "git@git.forgely.test:o/site.git"}},
         ForgelyRepo{"o", "site"}},
        {{{"mirror", "https://forgely.test/m/site.git"}, {"fork", "https://forgely.test/f/site.git"}},
         ForgelyRepo{"m", "site"}},
        {{{"origin", "git@GIT.FORGELY.TEST:ada/site.git"}}, ForgelyRepo{"ada", "site"}},
        {{{"origin", "git@git.forgely.test:/ada/site.git"}}, ForgelyRepo{"ada", "site"}},
        {{{"origin", "ssh://git@git.forgely.test:2222/ada/site.git"}}, ForgelyRepo{"ada", "site"}},
        {{{"origin", "https://ada@forgely.test/ada/site/"}}, ForgelyRepo{"ada", "site"}},
        {{{"origin", "https://forgely.test/ada/Site.GIT"}}, ForgelyRepo{"ada", "Site.GIT"}},
        {{{"origin", "https://forgely.test/group/sub/site.git"}}, std::nullopt},
        {{{"origin", "https://forgely.test/ada/.git"}}, std::nullopt},
        {{{"origin", "git.forgely.test:ada/site.git"}}, std::nullopt},
        {{}, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a folder of its own, r0, r1 and so on, so no remotes carry over. The
        // folder is printed on failure and leads back to the row: r7 is the eighth, "Site.GIT".
        std::string folder = repository("r" + std::to_string(n++), c.remotes);
        RunsSource found = findRepository(folder, hosts, git);
        if (c.repo) EXPECT_EQ(found, RunsSource::repository(*c.repo, folder, "main")) << folder;
        else EXPECT_EQ(found, RunsSource::notOnForgely(folder)) << folder;
    }
}

TEST_F(RepositoryLookup, ADetachedHeadHasNoBranchAndFoldersGitCannotReadAreNotOnTheService) {
    std::string detached = repository("detached", {{"origin", "https://forgely.test/ada/site.git"}});
    // HEAD now names a commit and no branch. The repository must still be found, with only the
    // branch left empty.
    sandbox.git(detached, {"checkout", "-q", "--detach"});
    EXPECT_EQ(findRepository(detached, hosts, git), RunsSource::repository({"ada", "site"}, detached, std::nullopt));

    std::string feature = repository("feature", {{"origin", "https://forgely.test/ada/site.git"}});
    // The slash belongs to the branch name, so a lookup that kept just the last part would answer
    // "lookup" and fail here.
    sandbox.git(feature, {"checkout", "-q", "-b", "fix/lookup"});
    EXPECT_EQ(findRepository(feature, hosts, git), RunsSource::repository({"ada", "site"}, feature, "fix/lookup"));

    std::filesystem::path plain = scratch.path() / "plain";
    // This folder exists but is no repository, while "missing" below is never created. Git also
    // searches parent folders, so the scratch folder itself must not lie inside a repository.
    std::filesystem::create_directories(plain);
    EXPECT_EQ(findRepository(plain.string(), hosts, git), RunsSource::notOnForgely(plain.string()));
    std::string missing = (scratch.path() / "missing").string();
    EXPECT_EQ(findRepository(missing, hosts, git), RunsSource::notOnForgely(missing));
    EXPECT_EQ(findRepository("relative/site", hosts, git), RunsSource::notOnForgely("relative/site"));
    // The same folder was found a few lines up, so the empty host list alone makes the difference.
    EXPECT_EQ(findRepository(feature, {}, git), RunsSource::notOnForgely(feature)) << "no hosts, no repository";
}

TEST_F(RepositoryLookup, AnInheritedGitDirIsNotRead) {
    std::string other = repository("other", {{"origin", "https://forgely.test/other/site.git"}});
    std::string mine = repository("mine", {{"origin", "https://forgely.test/mine/site.git"}});
    std::filesystem::path bare = scratch.path() / "bare";
    std::filesystem::create_directories(bare);
    // Git takes its repository from these variables in place of the working folder. They are set
    // only after both repositories are made, so the setup runs without them.
    vexo::testing::ScopedEnvironment gitDir("GIT_DIR", other + "/.git");
    vexo::testing::ScopedEnvironment workTree("GIT_WORK_TREE", other);
    // Had the variables reached git, both lookups would have read the remotes of "other": this one
    // would answer other/site, and the bare folder would seem to be a repository.
    EXPECT_EQ(findRepository(mine, hosts, git), RunsSource::repository({"mine", "site"}, mine, "main"));
    EXPECT_EQ(findRepository(bare.string(), hosts, git), RunsSource::notOnForgely(bare.string()));
}

TEST_F(RepositoryLookup, AGitThatHangsIsEndedAtItsLimitAndReadsAsNothing) {
    std::string folder = repository("hung", {{"origin", "https://forgely.test/ada/site.git"}});
    std::filesystem::path shim = scratch.path() / "sleeping-git";
    std::filesystem::path pidFile = scratch.path() / "sleeping-git.pid";
    {
        // The inner block closes the stream before the script is run, which writes out its text
        // and leaves no open writer that could keep the system from executing it.
        std::ofstream script(shim);
        // The shell writes down its own process id and then becomes sleep through exec, which
        // keeps that id. The number in the file is therefore that of the process that hangs.
        script << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec sleep 600\n";
    }
    ::chmod(shim.c_str(), 0755);
    // The limit of 300 milliseconds is far below the 600 seconds of sleep, so the lookup can
    // return early only by giving up on git.
    GitCommand hanging(shim.string(), std::chrono::milliseconds(300));
    EXPECT_EQ(findRepository(folder, hosts, hanging), RunsSource::notOnForgely(folder));
    std::ifstream in(pidFile);
    pid_t pid = 0;
    // Stops the test if no id was written: pid would be 0, and kill(0, 0) asks about the test's
    // own process group, not the script.
    ASSERT_TRUE(in >> pid);
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
    // nobody has waited for still exists, so this also requires the lookup to have reaped it.
    EXPECT_NE(::kill(pid, 0), 0) << "the hung git was ended, not left running";
}

}  // namespace
}  // namespace vexo::conveyor
