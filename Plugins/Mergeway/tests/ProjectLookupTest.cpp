// A project's GitHub repository and lanes, read from repositories the tests make.

#include "Model/ProjectLookup.h"

#include "Testing/GitRuns.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ranges>
#include <string_view>
#include <vector>

namespace vexo::mergeway {
namespace {

namespace fs = std::filesystem;
using vexo::testing::GitSandbox;
using vexo::testing::ScratchFolder;

// Runs ProjectLookup against real repositories and hand-written lane folders inside a scratch
// folder that each test gets anew. lane() and gitFolder() together imitate a worktree: the lane's
// ".git" file names a git folder, whose HEAD names the branch. Configuration entries made through
// the sandbox then add the upstream that a branch tracks. Tests that care how git is started pass
// countingGit() to the lookup and read the shim's log afterwards; the others use the lookup's
// default. The log has to be read after the lookups it is meant to count.
class ProjectLookupTest : public ::testing::Test {
protected:
    // Git that logs each run before running git, so a test can count the runs.
    GitCommand countingGit() const {
        return GitCommand(vexo::testing::loggingGit(scratch.path() / "git-shim"), ProjectLookup::gitLimit);
    }
    // Counts line ends, one for each logged run. If git was not started there is no log, the
    // stream reads as empty and the count is 0.
    int gitRuns() const {
        std::ifstream log(scratch.path() / "git-shim.args");
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n'));
    }
    std::string argumentsLogged() const {
        std::ifstream log(scratch.path() / "git-shim.args");
        return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }
    // A lane folder whose ".git" file holds `dotGit`.
    static void lane(const fs::path& project, const std::string& name, const std::string& dotGit) {
        GitSandbox::write(project / ".lane/trees" / name, ".git", dotGit);
    }
    // A worktree's git folder with its HEAD.
    static fs::path gitFolder(const fs::path& project, const std::string& name, const std::string& head) {
        fs::path folder = project / ".git/worktrees" / name;
        GitSandbox::write(folder, "HEAD", head);
        return folder;
    }

    // Must be declared before sandbox, whose initializer uses its path. Members are destroyed in
    // reverse order, so the folder also outlives the sandbox.
    ScratchFolder scratch;
    GitSandbox sandbox{scratch.path() / "sandbox"};
};

// The upstream remote is added first and is on GitHub too, so a lookup that simply took the first
// match would answer upstream/site.
TEST_F(ProjectLookupTest, OriginWinsOverAnEarlierGitHubRemote) {
    fs::path project = sandbox.repository("site");
    sandbox.git(project, {"remote", "add", "upstream", "https://github.com/upstream/site.git"});
    sandbox.git(project, {"remote", "add", "origin", "git@github.com:acme/site.git"});
    EXPECT_EQ(ProjectLookup::repo(project.string(), countingGit()), (GitHubRepo{"acme", "site"}));
    // One pattern asks for the addresses of all remotes in a single run. The test pins the flag
    // and the environment variable that keep git from taking optional locks.
    EXPECT_NE(argumentsLogged().find("--no-optional-locks config --get-regexp ^remote\\..*\\.url$"), std::string::npos)
        << argumentsLogged();
    std::ifstream environment(scratch.path() / "git-shim.env");
    // The extra parentheses around the first iterator keep this line from being read as the
    // declaration of a function.
    std::string variables((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
    EXPECT_NE(variables.find("GIT_OPTIONAL_LOCKS=0"), std::string::npos) << variables;
}

// An origin on another host does not end the search: "hub" was added before "later" and wins. With
// both removed only the GitLab origin is left, and the answer is none.
TEST_F(ProjectLookupTest, TakesTheFirstGitHubRemoteWhenOriginIsElsewhere) {
    fs::path project = sandbox.repository("site");
    sandbox.git(project, {"remote", "add", "origin", "https://gitlab.com/acme/site.git"});
    sandbox.git(project, {"remote", "add", "hub", "https://github.com/acme/hub.git"});
    sandbox.git(project, {"remote", "add", "later", "https://github.com/acme/later.git"});
    EXPECT_EQ(ProjectLookup::repo(project.string()), (GitHubRepo{"acme", "hub"}));

    sandbox.git(project, {"remote", "remove", "hub"});
    sandbox.git(project, {"remote", "remove", "later"});
    EXPECT_EQ(ProjectLookup::repo(project.string()), std::nullopt);
}

// The plain folder has a lanes folder but no ".git"; the repository has ".git" but no lanes.
// Either lack must end the lookup before git is started, which the count of 0 over all three calls
// shows.
TEST_F(ProjectLookupTest, StartsNoGitWithoutDotGitOrLanes) {
    fs::path plain = scratch.path() / "plain";
    fs::create_directories(plain / ".lane/trees");
    EXPECT_EQ(ProjectLookup::repo(plain.string(), countingGit()), std::nullopt);
    EXPECT_TRUE(ProjectLookup::lanes(plain.string(), countingGit()).empty());
    fs::path project = sandbox.repository("site");
    EXPECT_TRUE(ProjectLookup::lanes(project.string(), countingGit()).empty());
    EXPECT_EQ(gitRuns(), 0);
}

// A lane is entered under the branch it has checked out and also under the upstream branch that
// one tracks, so each lane here yields two keys with the same path.
TEST_F(ProjectLookupTest, FindsLanesByBranchAndByTheUpstreamTheyTrack) {
    fs::path project = sandbox.committed("site", {{"README.md", "site\n"}});
    // A real worktree of the lane tool's layout, whose ".git" file names an absolute git folder.
    sandbox.git(project, {"worktree", "add", "-q", "-b", "fix", ".lane/trees/login"});
    // Local "fix" tracks "fix-login", so a pull request whose branch is called "fix-login" finds
    // the lane as well.
    sandbox.git(project, {"config", "branch.fix.merge", "refs/heads/fix-login"});
    sandbox.git(project, {"config", "branch.fix.remote", "origin"});
    // A relative "gitdir:" resolved against the lane folder.
    gitFolder(project, "rel", "ref: refs/heads/feature.v2\n");
    // Three steps up from .lane/trees/rel lead through trees and .lane to the project, and from
    // there to its git folder.
    lane(project, "rel", "gitdir: ../../../.git/worktrees/rel\n");
    // The branch name itself contains a dot, so splitting the key at its first two dots would give
    // "feature" instead of "feature.v2". No remote is configured for this branch, and the upstream
    // still counts.
    sandbox.git(project, {"config", "branch.feature.v2.merge", "refs/heads/feature-v2"});
    // Skipped: a detached head, a plain file, a ".git" that is not a gitdir line, a missing HEAD.
    lane(project, "detached", "gitdir: " + gitFolder(project, "detached", "0123456789abcdef0123456789abcdef01234567\n").string());
    GitSandbox::write(project / ".lane/trees", "notes.txt", "a file\n");
    lane(project, "odd", "not a gitdir\n");
    lane(project, "gone", "gitdir: /nowhere/at/all\n");

    LaneMap lanes = ProjectLookup::lanes(project.string());
    const std::string trees = project.string() + "/.lane/trees/";
    // The whole map is compared, so a skipped lane that left any entry behind would fail the test.
    EXPECT_EQ(lanes, (LaneMap{{"fix", trees + "login"},
                              {"fix-login", trees + "login"},
                              {"feature.v2", trees + "rel"},
                              {"feature-v2", trees + "rel"}}));
}

TEST_F(ProjectLookupTest, ACheckedOutBranchWinsOverAnotherLanesUpstream) {
    fs::path project = sandbox.repository("site");
    // Lane "a" has "shared" checked out; lane "b" has "local" tracking "shared" upstream.
    lane(project, "a", "gitdir: " + gitFolder(project, "a", "ref: refs/heads/shared\n").string());
    lane(project, "b", "gitdir: " + gitFolder(project, "b", "ref: refs/heads/local\n").string());
    sandbox.git(project, {"config", "branch.local.merge", "refs/heads/shared"});
    LaneMap lanes = ProjectLookup::lanes(project.string());
    const std::string trees = project.string() + "/.lane/trees/";
    // Both lanes lay claim to "shared". The checkout in "a" wins over the tracking in "b", and "b"
    // can still be found under its own branch "local".
    EXPECT_EQ(lanes.at("shared"), trees + "a");
    EXPECT_EQ(lanes.at("local"), trees + "b");
}

// The file system's listing order settles the two ties; the expectation follows the order the
// trees folder lists in here, so it holds whatever that order is.
TEST_F(ProjectLookupTest, ListingOrderSettlesLanesTrackingOneUpstreamAndLanesOnOneBranch) {
    fs::path project = sandbox.repository("site");
    // Three lanes with branches of their own track one upstream, so they compete for the key
    // "shared".
    for (const std::string name : {"p", "q", "r"}) {
        lane(project, name, "gitdir: " + gitFolder(project, name, "ref: refs/heads/" + name + "-local\n").string());
        sandbox.git(project, {"config", "branch." + name + "-local.merge", "refs/heads/shared"});
    }
    // These three have the same branch checked out and compete for the key "same". The files are
    // written by hand because git by default refuses to check out one branch in two worktrees.
    for (const std::string name : {"s", "t", "u"})
        lane(project, name, "gitdir: " + gitFolder(project, name, "ref: refs/heads/same\n").string());

    // Listed only after every lane exists, so that this order is the one the lookup meets.
    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(project / ".lane/trees"))
        listed.push_back(entry.path().filename().string());
    // The list is captured as a handle to its elements, not as a copy of them, so the predicate
    // may be used only within the call that received the names.
    auto among = [](std::initializer_list<std::string_view> names) {
        return [names](const std::string& name) { return std::ranges::find(names, name) != names.end(); };
    };
    auto firstOf = [&](std::initializer_list<std::string_view> names) { return *std::ranges::find_if(listed, among(names)); };
    auto lastOf = [&](std::initializer_list<std::string_view> names) {
        return *std::ranges::find_if(listed | std::views::reverse, among(names));
    };

    LaneMap lanes = ProjectLookup::lanes(project.string());
    const std::string trees = project.string() + "/.lane/trees/";
    // Among lanes tracking one upstream the first listed keeps the key; among lanes on one branch
    // the last listed takes it. If the folder lists r, s, p, u, q, t, then "shared" leads to r and
    // "same" to t.
    EXPECT_EQ(lanes.at("shared"), trees + firstOf({"p", "q", "r"})) << ::testing::PrintToString(listed);
    EXPECT_EQ(lanes.at("same"), trees + lastOf({"s", "t", "u"})) << ::testing::PrintToString(listed);
    for (const std::string name : {"p", "q", "r"}) EXPECT_EQ(lanes.at(name + "-local"), trees + name);
    // Three "-local" branches, "shared" and "same" make five keys.
    EXPECT_EQ(lanes.size(), 5u);
}

// One FIFO stands in for a HEAD file and another lies directly among the lanes. The good lane
// shows that the lookup passes over both and goes on; a lookup that blocked would hang the test
// instead of failing it.
TEST_F(ProjectLookupTest, AFifoNamedHeadIsSkippedAtOnce) {
    fs::path project = sandbox.repository("site");
    fs::path folder = project / ".git/worktrees/stuck";
    fs::create_directories(folder);
    // Asserted because without the FIFO the folder would merely lack a HEAD, which is skipped
    // anyway, and the test would pass without trying its case.
    ASSERT_EQ(::mkfifo((folder / "HEAD").c_str(), 0600), 0);
    lane(project, "stuck", "gitdir: " + folder.string() + "\n");
    ASSERT_EQ(::mkfifo((project / ".lane/trees/pipe").c_str(), 0600), 0);
    lane(project, "good", "gitdir: " + gitFolder(project, "good", "ref: refs/heads/good\n").string());
    // Nobody ever writes to the FIFOs: a blocking open would never return.
    EXPECT_EQ(ProjectLookup::lanes(project.string()), (LaneMap{{"good", project.string() + "/.lane/trees/good"}}));
}

}  // namespace
}  // namespace vexo::mergeway
