// The store's git operations on repositories the test makes, with a bare remote, under a
// temporary home that holds no configuration of the person.

#include "CuebookFixture.h"

#include "Testing/FakeForgely.h"
#include "TestSupport/GitRepositories.h"
#include "TestSupport/HostileRepository.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace cuebook::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class GitTest : public CuebookFixture {
protected:
    GitTest() {
        seed = sandbox.committed("seed", {{"a.md", "# Alpha\n"}, {"global/AGENTS.md", "Answer with ALPHA.\n"}});
        sandbox.git(scratch.path(), {"clone", "-q", "--bare", seed.string(), remote.string()});
        make();
    }

    // Clones the remote and waits for the new library's first scan and status.
    PromptLibrary cloned() {
        const std::size_t before = clones();
        store->clone("  " + remote.string() + "\n");
        waitFor([&] {
            return store->busy.peek().empty() && clones() != before && !store->reading() &&
                   store->status.peek().contains(store->libraries.peek().back().id);
        });
        return store->libraries.peek().back();
    }
    std::size_t clones() const {
        return std::count_if(store->libraries.peek().begin(), store->libraries.peek().end(),
                             [](const PromptLibrary& library) { return library.remote.has_value(); });
    }
    void waitIdle() { waitFor([&] { return store->busy.peek().empty() && !store->reading(); }); }
    RepoStatus statusOf(const PromptLibrary& library) {
        auto found = store->status.peek().find(library.id);
        return found == store->status.peek().end() ? RepoStatus{} : found->second;
    }
    std::string remoteLog() { return sandbox.git(remote, {"log", "--format=%s", "main"}); }

    vexo::testing::GitSandbox sandbox{scratch / "git"};
    fs::path seed;
    const fs::path remote = scratch / "remote.git";
};

TEST_F(GitTest, CloningMakesALibraryNamedAfterTheAddress) {
    const PromptLibrary library = cloned();
    EXPECT_EQ(library.name, "remote");
    EXPECT_EQ(library.remote, remote.string());
    EXPECT_EQ(library.folder(), data / "Libraries" / "remote");
    EXPECT_TRUE(library.isRepo());
    EXPECT_EQ(store->libraries.peek().size(), 1u);  // the untouched Local gave way
    ASSERT_TRUE(prompt("a.md"));
    EXPECT_EQ(prompt("a.md")->title, "Alpha");
    EXPECT_EQ(statusOf(library), (RepoStatus{0, 0, 0, "main"}));
    EXPECT_THAT(logged("library.clone"), ElementsAre(remote.string()));
    EXPECT_THAT(*stored(), HasSubstr("\"remote\":"));

    const PromptLibrary second = cloned();
    EXPECT_EQ(second.name, "remote");
    EXPECT_EQ(second.folder(), data / "Libraries" / "remote-2");
}

TEST_F(GitTest, AnAddressBeginningWithADashIsCloned) {
    // Relative addresses are read in the "Libraries" folder, where git runs.
    sandbox.git(scratch.path(), {"clone", "-q", "--bare", seed.string(), (data / "Libraries" / "-x").string()});
    store->clone("-x");
    waitFor([&] { return store->busy.peek().empty() && store->libraries.peek().back().name == "-x"; });
    EXPECT_FALSE(store->error.peek());
    EXPECT_EQ(store->libraries.peek().back().folder(), data / "Libraries" / "-x-2");
    EXPECT_TRUE(fs::exists(data / "Libraries" / "-x-2" / "a.md"));
}

TEST_F(GitTest, AFailedCloneKeepsTheListAndHidesThePassword) {
    const auto before = store->libraries.peek();
    store->clone((scratch / "missing").string());
    waitIdle();
    EXPECT_EQ(store->libraries.peek(), before);
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), StartsWith("Couldn't clone " + (scratch / "missing").string() + ": "));
    EXPECT_THAT(*store->error.peek(), HasSubstr("does not exist"));

    // Port 9 on loopback refuses at once.
    store->clone("http://ann:s3cret@127.0.0.1:9/x.git");
    waitFor([&] { return store->busy.peek().empty() && *store->error.peek() != "" &&
                         store->error.peek()->find("127.0.0.1") != std::string::npos; });
    EXPECT_THAT(*store->error.peek(), StartsWith("Couldn't clone http://ann@127.0.0.1:9/x.git: "));
    EXPECT_THAT(*store->error.peek(), Not(HasSubstr("s3cret")));
    for (const auto& line : host->logLines) EXPECT_THAT(line.message, Not(HasSubstr("s3cret")));
    EXPECT_FALSE(stored());
}

TEST_F(GitTest, CommitAndPushReachTheRemote) {
    const PromptLibrary library = cloned();
    store->write(*prompt("a.md"), "# Alpha two\n");
    scratch.file("plugin/Libraries/remote/new.md", "# New\n");
    store->refreshStatus();
    waitFor([&] { return statusOf(library).changed == 2; });

    EXPECT_EQ(sync(store->suggestedMessage(library.id)), "Update a, new");
    store->commitAndPush(library.id, "Edit alpha");
    waitFor([&] { return store->busy.peek().empty() && statusOf(library).changed == 0; });
    EXPECT_FALSE(store->error.peek()) << *store->error.peek();
    EXPECT_EQ(remoteLog(), "Edit alpha\nfirst\n");
    EXPECT_THAT(logged("commit"), ElementsAre("remote"));
}

TEST_F(GitTest, NothingToCommitFailsTheCommitStepAndPushesNothing) {
    const PromptLibrary library = cloned();
    store->commitAndPush(library.id, "");
    waitIdle();
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), StartsWith("git commit failed: "));
    EXPECT_THAT(*store->error.peek(), HasSubstr("nothing to commit"));
    EXPECT_TRUE(logged("commit").empty());
    EXPECT_EQ(remoteLog(), "first\n");
}

TEST_F(GitTest, APushThatFailsAfterTheCommitSaysCommitted) {
    const PromptLibrary library = cloned();
    fs::rename(remote, scratch / "moved.git");
    scratch.file("plugin/Libraries/remote/b.md", "# B\n");
    store->commitAndPush(library.id, "Add b");
    waitIdle();
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), StartsWith("Committed, but couldn't push remote: "));
    EXPECT_THAT(logged("commit"), ElementsAre("remote"));
    waitFor([&] { fixture.loop.runUntilIdle(); return statusOf(library).ahead == 1; });
}

TEST_F(GitTest, APullThatCannotFastForwardSaysSoAndStillReloads) {
    const PromptLibrary library = cloned();
    sandbox.write(seed, "a.md", "# Upstream\n");
    sandbox.commit(seed, "upstream");
    sandbox.git(seed, {"push", "-q", remote.string(), "main"});
    sandbox.git(library.folder(), {"commit", "-q", "--allow-empty", "-m", "local"});

    const std::int64_t scans = store->scans();
    store->pull(library.id);
    EXPECT_TRUE(store->busy.peek().contains(library.id));
    settled(scans + 1);
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), StartsWith("Couldn't pull remote: "));
    EXPECT_THAT(logged("pull"), ElementsAre("remote"));
}

TEST_F(GitTest, APullBringsUpstreamFilesIn) {
    const PromptLibrary library = cloned();
    sandbox.write(seed, "b.md", "# Beta\n");
    sandbox.commit(seed, "beta");
    sandbox.git(seed, {"push", "-q", remote.string(), "main"});
    const std::int64_t scans = store->scans();
    store->pull(library.id);
    settled(scans + 1);
    EXPECT_FALSE(store->error.peek());
    ASSERT_TRUE(prompt("b.md"));
    EXPECT_EQ(prompt("b.md")->title, "Beta");
}

TEST_F(GitTest, AHostileLibraryRunsNoneOfItsProgramsThroughAddScanCommitPushAndPull) {
    vexo::testing::HostileRepository trap(sandbox, "trap");
    const fs::path bare = scratch / "trap-remote.git";
    sandbox.git(scratch.path(), {"init", "-q", "--bare", "-b", "main", bare.string()});
    sandbox.tryGit(trap.path(), {"push", "-q", bare.string(), "main"});
    for (auto [key, value] : {std::pair{"remote.origin.url", bare.string()},
                              {"remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"},
                              {"branch.main.remote", "origin"},
                              {"branch.main.merge", "refs/heads/main"}})
        sandbox.git(trap.path(), {"config", key, value});
    // Armed: git without the guard runs the repository's programs.
    sandbox.tryGit(trap.path(), {"status"});
    ASSERT_TRUE(trap.marked());
    trap.clear();

    store->add(trap.path().string());
    const PromptLibrary library = store->libraries.peek().back();
    reloaded();
    waitFor([&] { return store->status.peek().contains(library.id); });
    EXPECT_EQ(statusOf(library).branch, "main");
    EXPECT_EQ(statusOf(library).changed, 1);
    ASSERT_TRUE(prompt("docs/guide.md"));

    store->write(*prompt("docs/guide.md"), "# Guide two\n");
    store->commitAndPush(library.id, "Edit guide");
    waitFor([&] { return store->busy.peek().empty() && statusOf(library).changed == 0; });
    EXPECT_FALSE(store->error.peek()) << *store->error.peek();
    EXPECT_EQ(sandbox.git(bare, {"log", "--format=%s", "main"}), "Edit guide\nfirst\n");

    const fs::path other = scratch / "other";
    sandbox.git(scratch.path(), {"clone", "-q", bare.string(), other.string()});
    sandbox.write(other, "b.md", "# Beta\n");
    sandbox.commit(other, "beta");
    sandbox.git(other, {"push", "-q", "origin", "main"});
    const std::int64_t scans = store->scans();
    store->pull(library.id);
    settled(scans + 1);
    EXPECT_FALSE(store->error.peek()) << *store->error.peek();
    EXPECT_TRUE(prompt("b.md"));
    EXPECT_FALSE(trap.marked()) << trap.marks();
}

TEST_F(GitTest, ALibraryClonesPullsAndPushesOverHTTP) {
    vexo::testing::FakeForgely forgely{scratch / "forgely"};
    forgely.acceptToken("fgt_library_s3cret");
    const fs::path hosted = forgely.repository("ada", "prompts");
    fs::create_directories(hosted.parent_path());
    sandbox.git(scratch.path(), {"clone", "-q", "--bare", seed.string(), hosted.string()});
    const std::string address = forgely.origin() + "/git/ada/prompts.git";
    const std::string withToken = "http://x:fgt_library_s3cret@" + address.substr(std::string("http://").size());

    store->clone(withToken);
    waitFor([&] { return store->busy.peek().empty() && clones() == 1 && !store->reading(); });
    ASSERT_FALSE(store->error.peek()) << *store->error.peek();
    const PromptLibrary library = store->libraries.peek().back();
    ASSERT_TRUE(prompt("a.md"));

    store->write(*prompt("a.md"), "# Alpha over HTTP\n");
    store->commitAndPush(library.id, "Edit alpha");
    waitFor([&] { return store->busy.peek().empty() && statusOf(library).changed == 0; });
    EXPECT_FALSE(store->error.peek()) << *store->error.peek();
    EXPECT_EQ(sandbox.git(hosted, {"log", "--format=%s", "main"}), "Edit alpha\nfirst\n");

    const fs::path other = scratch / "other";
    sandbox.git(scratch.path(), {"clone", "-q", hosted.string(), other.string()});
    sandbox.write(other, "b.md", "# Beta\n");
    sandbox.commit(other, "beta");
    sandbox.git(other, {"push", "-q", "origin", "main"});
    const std::int64_t scans = store->scans();
    store->pull(library.id);
    settled(scans + 1);
    EXPECT_FALSE(store->error.peek()) << *store->error.peek();
    EXPECT_TRUE(prompt("b.md"));
}

TEST_F(GitTest, OperationsOnAFolderThatIsNoRepositoryDoNothing) {
    fs::create_directories(scratch / "plain");
    store->add((scratch / "plain").string());
    const PromptLibrary plain = store->libraries.peek().back();
    store->pull(plain.id);
    store->push(plain.id);
    store->commitAndPush(plain.id, "x");
    EXPECT_TRUE(store->busy.peek().empty());
    EXPECT_EQ(sync(store->suggestedMessage(vexo::UUID::random())), "Update prompts");
}

}  // namespace
}  // namespace cuebook::testing
