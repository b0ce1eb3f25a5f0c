// Tests of reading git's porcelain status and the texts shown of it.

#include "GitStatus.h"

#include "TestSupport/GitRepositories.h"
#include "TestSupport/HostileRepository.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace vexo::dossier {
namespace {

// The table test feeds hand-written porcelain text to the parser and checks the counts and both
// display texts made from them. The tests on GitFolders build repositories with the real git
// program in a scratch folder and read them back through GitStatus::read. Two of these plant
// programs that leave a marker file when git starts them. They first prove with a plain `git
// status` that the marker appears, then clear it and require that reading the status leaves none.
TEST(GitStatus, PorcelainLinesCountWhereTheyBelong) {
    struct Case {
        std::string name;
        std::string porcelain;
        GitStatus status;
        std::string summary;
        std::optional<std::string> branchLine;
    };
    // The numbers after the branch are ahead, behind, staged, modified, untracked and conflicted.
    // In "entries", f1 (MM) counts as both staged and modified, f2 only as modified, f3 and the
    // rename only as staged, which gives 3 and 2. The ignored file and the cut-off line "1 M"
    // count nowhere. In the junk case the line with three pieces is dropped whole, while "+x  -3"
    // gives 0 ahead and 3 behind despite the double space.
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

// The sandbox is built from the scratch folder's path, and members are initialised in the order
// they are declared, so `scratch` has to stay above `git`.
struct GitFolders : ::testing::Test {
    vexo::testing::ScratchFolder scratch;
    vexo::testing::GitSandbox git{scratch.path()};

    // A failed read marks the test as failed but hands back a blank status, so the caller's own
    // checks still run instead of reaching into an empty optional.
    GitStatus status(const std::filesystem::path& folder) {
        std::optional<GitStatus> read = GitStatus::read(folder.string());
        EXPECT_TRUE(read) << folder;
        return read.value_or(GitStatus{});
    }
};

TEST_F(GitFolders, ARealRepositoryInEachState) {
    const std::filesystem::path repo = git.committed("app", {{"a.txt", "one\n"}, {"b.txt", "one\n"}});
    EXPECT_EQ(status(repo), GitStatus{"main"});

    // Ahead and behind need an upstream to compare with. A bare repository next to the first one
    // serves as it, and `push -u` ties main to it.
    git.git(scratch.path(), {"init", "-q", "--bare", "-b", "main", "upstream.git"});
    git.git(repo, {"remote", "add", "origin", (scratch / "upstream.git").string()});
    git.git(repo, {"push", "-q", "-u", "origin", "main"});
    // The second commit is made after the push, so main is 1 ahead. Then a.txt is changed but not
    // added, d.txt is added and e.txt is left unknown to git, which puts one file in each of three
    // counts.
    git.write(repo, "c.txt", "new\n");
    git.commit(repo, "second");
    git.write(repo, "a.txt", "two\n");
    git.write(repo, "d.txt", "staged\n");
    git.git(repo, {"add", "d.txt"});
    git.write(repo, "e.txt", "untracked\n");
    const GitStatus changed = status(repo);
    EXPECT_EQ(changed, (GitStatus{"main", 1, 0, 1, 1, 1, 0}));
    EXPECT_EQ(changed.summary(), "1 staged · 1 modified · 1 untracked");
    EXPECT_EQ(changed.branchLine(), "main ↑1");

    // With `-u` the stash takes the untracked file too, so the detached state that follows has no
    // entries at all.
    git.git(repo, {"stash", "-q", "-u"});
    git.git(repo, {"checkout", "-q", "--detach", "HEAD"});
    const std::string head = git.git(repo, {"rev-parse", "HEAD"}).substr(0, 8);
    EXPECT_EQ(status(repo), GitStatus{"detached at " + head});

    // The side branch starts one commit before main's tip. Both branches then rewrite the only
    // line of b.txt differently, so the merge must stop with one conflicted file. That is why it
    // goes through tryGit and a non-zero status is expected.
    git.git(repo, {"checkout", "-q", "-b", "side", "main~1"});
    git.write(repo, "b.txt", "side\n");
    git.commit(repo, "side");
    git.git(repo, {"checkout", "-q", "main"});
    git.write(repo, "b.txt", "main\n");
    git.commit(repo, "main");
    EXPECT_NE(git.tryGit(repo, {"merge", "-q", "side"}).status, 0);
    EXPECT_EQ(status(repo).conflicted, 1);

    // No status at all, rather than a blank one, comes back for a folder without a repository, for
    // a missing folder and for the relative path "app".
    EXPECT_FALSE(GitStatus::read(scratch.folder("plain").string()));
    EXPECT_FALSE(GitStatus::read((scratch / "missing").string()));
    EXPECT_FALSE(GitStatus::read("app"));
}

TEST_F(GitFolders, TheRepositorysMonitorAndHooksNeverRun) {
    const std::filesystem::path marker = scratch / "marker";
    const std::filesystem::path program = scratch / "mark";
    // Each run appends the program's own path and arguments, so the marker tells which of the
    // planted copies was started.
    std::ofstream(program) << "#!/bin/sh\necho \"$0 $*\" >> '" << marker.string() << "'\nexit 0\n";
    ::chmod(program.c_str(), 0755);
    const std::filesystem::path repo = git.committed("trap", {{"a.txt", "one\n"}});
    git.git(repo, {"config", "core.fsmonitor", program.string()});
    std::filesystem::create_directories(repo / "hooks");
    // copy_file carries the permissions over, so the hooks are executable only because the chmod
    // comes before this loop.
    for (const char* hook : {"post-index-change", "reference-transaction"}) {
        std::filesystem::copy_file(program, repo / "hooks" / hook);
    }
    git.git(repo, {"config", "core.hooksPath", (repo / "hooks").string()});
    git.write(repo, "a.txt", "two\n");
    // Clears whatever the setup commands may have set off, so that the next check sees only what
    // `git status` does.
    std::filesystem::remove(marker);

    git.tryGit(repo, {"status"});
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the trap is not armed";
    std::filesystem::remove(marker);

    // The count of 1 shows that the status was really read. Without it, a read that failed early
    // would also leave no marker.
    EXPECT_EQ(status(repo).modified, 1);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(GitFolders, AHostileRepositoryRunsNothingAndInheritedGitVariablesPointNowhere) {
    vexo::testing::HostileRepository trap(git, "trap");
    // Its branch is called trunk and nothing in it is changed, so a read that followed the
    // variables below could not give main with one modified file.
    const std::filesystem::path other = git.committed("other", {{"x.txt", "x\n"}}, "trunk");
    git.tryGit(trap.path(), {"status"});
    ASSERT_TRUE(trap.marked()) << "the trap is not armed";
    trap.clear();

    // These are set after the last setup command, because git obeys them and would otherwise work
    // on the other repository there too.
    vexo::testing::ScopedEnvironment dir("GIT_DIR", (other / ".git").string());
    vexo::testing::ScopedEnvironment workTree("GIT_WORK_TREE", other.string());
    vexo::testing::ScopedEnvironment index("GIT_INDEX_FILE", (other / ".git" / "index").string());
    const GitStatus read = status(trap.path());
    EXPECT_EQ(read.branch, "main");
    EXPECT_EQ(read.modified, 1);
    EXPECT_FALSE(trap.marked()) << trap.marks();
}

}  // namespace
}  // namespace vexo::dossier
