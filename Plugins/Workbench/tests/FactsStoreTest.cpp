// The facts store: what it reads and skips, the one waiting load, reloads, batches, and the cache
// file across a restart.

#include "FactsStore.h"
#include "GitShim.h"
#include "WorkbenchFixture.h"

#include "Base/FileIO.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vexo::workbench {
namespace {

using namespace std::chrono_literals;

struct Store : ::testing::Test, testing::WorkbenchFixture {
    std::filesystem::path gate = scratch.path() / "gate";
    // Git that waits until the gate opens.
    testing::GitShim gated{scratch.path(), "while [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done"};

    std::string repo(const std::string& name) { return git.committed(name, {{"a.txt", name}}).string(); }
    void open() { std::ofstream(gate) << ""; }
    // The folders git was run in, in order of first run.
    std::vector<std::string> readFolders() const {
        std::vector<std::string> folders;
        for (const std::string& run : gated.runs()) {
            std::size_t at = run.find(" -C ");
            std::string folder = run.substr(at + 4, run.find(' ', at + 4) - at - 4);
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
        }
        return folders;
    }
};

TEST_F(Store, NothingToReadStartsNothing) {
    auto store = std::make_shared<FactsStore>(GitCommand(gated.program()));
    store->load({});
    EXPECT_FALSE(store->isLoading());
    std::string a = repo("a");
    open();
    store->load({a});
    ASSERT_TRUE(until([&] { return !store->isLoading(); }));
    store->load({a});
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(gated.count(), 3u);  // status, the guard's look at its drivers, the main branch
    // A refresh forgets what was read but keeps the facts until new reads replace them.
    store->refresh();
    EXPECT_EQ(store->facts().at(a).branch, "main");
}

TEST_F(Store, OnlyTheLatestLoadAskedForMeanwhileRunsNext) {
    auto store = std::make_shared<FactsStore>(GitCommand(gated.program()));
    std::string first = repo("first"), a = repo("a"), b = repo("b"), c = repo("c");
    store->load({first});
    ASSERT_TRUE(store->isLoading());
    store->load({a, b});
    store->load({c});
    open();
    ASSERT_TRUE(until([&] { return !store->isLoading() && store->facts().contains(c); }));
    EXPECT_EQ(readFolders(), (std::vector<std::string>{first, c}));
    // A and B were never read: a later load that names them reads them.
    store->load({a, b, c});
    ASSERT_TRUE(until([&] { return !store->isLoading(); }));
    EXPECT_TRUE(store->facts().contains(a) && store->facts().contains(b));
}

TEST_F(Store, AReloadDuringALoadReadsThePathAgainAfterIt) {
    auto store = std::make_shared<FactsStore>(GitCommand(gated.program()));
    std::string p = repo("p"), q = repo("q");
    open();
    store->load({p});
    ASSERT_TRUE(until([&] { return !store->isLoading(); }));
    std::filesystem::remove(gate);
    store->load({q});
    git.write(p, "new.txt", "x");
    store->reload(p);
    open();
    ASSERT_TRUE(until([&] { return !store->isLoading() && store->facts().at(p).changed == 1; }));
}

TEST_F(Store, QuickReadsArriveInOneChangeSlowOnesInSeveral) {
    auto store = std::make_shared<FactsStore>();
    std::vector<std::string> quick;
    for (int i = 0; i < 3; ++i) quick.push_back(repo("quick" + std::to_string(i)));
    int changes = 0;
    auto off = store->observableFacts().observe([&](const FactsStore::Facts&) { ++changes; });
    store->load(quick);
    ASSERT_TRUE(until([&] { return !store->isLoading(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->facts().size(), 3u);

    // The same results again change nothing observers see.
    store->refresh();
    store->load(quick);
    ASSERT_TRUE(until([&] { return !store->isLoading(); }));
    EXPECT_EQ(changes, 1);

    // Forty slow reads with time passing between them arrive on the way (folders whose ".git" is
    // no repository: git fails, slowly, and they get the default facts).
    testing::GitShim sleepy(scratch.folder("sleepy"), "sleep 0.05");
    auto slowStore = std::make_shared<FactsStore>(GitCommand(sleepy.program()));
    auto slowOff = slowStore->observableFacts().observe([&](const FactsStore::Facts&) { ++changes; });
    std::vector<std::string> slow;
    for (int i = 0; i < 40; ++i) slow.push_back(scratch.file("plain" + std::to_string(i) + "/.git").parent_path().string());
    changes = 0;
    slowStore->load(slow);
    while (slowStore->isLoading()) {
        loop.loop.runUntil([] { return false; }, 20ms);
        loop.clock->advance(200ms);
    }
    EXPECT_GT(changes, 1);
    EXPECT_EQ(slowStore->facts().size(), 40u);
    EXPECT_EQ(slowStore->facts().at(slow[0]), ProjectFacts{});
    EXPECT_EQ(sleepy.count(), 80u);  // each status after the guard's look at the drivers
    off();
    slowOff();
}

TEST_F(Store, AFailingOrHungGitGivesDefaultFactsAndTheStoreMovesOn) {
    std::string a = repo("a"), b = repo("b");
    // A git that fails, and one that hangs past its limit: default facts, and the next load runs.
    testing::GitShim failing{scratch.folder("failing"), "exit 1"};
    testing::GitShim hung{scratch.folder("hung"), "sleep 30"};
    for (const GitCommand& broken : {GitCommand(failing.program()), GitCommand(hung.program(), 200ms)}) {
        auto other = std::make_shared<FactsStore>(broken);
        other->load({a});
        ASSERT_TRUE(until([&] { return !other->isLoading(); }));
        EXPECT_EQ(other->facts().at(a), ProjectFacts());
        other->load({b});
        EXPECT_TRUE(other->isLoading());
        ASSERT_TRUE(until([&] { return !other->isLoading(); }));
        EXPECT_TRUE(other->facts().contains(b));
    }
}

TEST_F(Store, TheCacheFileKeepsFactsAcrossARestartAndBadFilesLoseNothing) {
    std::filesystem::path cache = scratch.path() / "data" / "project-facts.json";
    std::filesystem::create_directories(cache.parent_path());
    std::string a = repo("a");
    std::string plain = scratch.folder("plain").string();
    {
        auto store = std::make_shared<FactsStore>();
        store->cacheURL = cache;
        store->load({a, plain});
        ASSERT_TRUE(until([&] { return !store->isLoading(); }));
    }
    auto restarted = std::make_shared<FactsStore>();
    restarted->cacheURL = cache;
    restarted->loadCache();
    EXPECT_EQ(restarted->facts().at(a).branch, "main");
    EXPECT_FALSE(restarted->facts().at(plain).isRepository);
    std::string written = base::readTextFile(cache);
    EXPECT_EQ(written.find('\n'), std::string::npos);  // compact

    // A file with one malformed project is ignored as a whole; a missing file too.
    std::string damaged = written;
    damaged.replace(damaged.find("\"changed\":0"), 11, "\"changed\":\"0\"");
    base::writeFileAtomically(cache, damaged);
    restarted->loadCache();
    EXPECT_EQ(restarted->facts().size(), 2u);
    std::filesystem::remove(cache);
    restarted->loadCache();
    EXPECT_EQ(restarted->facts().size(), 2u);

    // Without a cache location loads still work and nothing is written.
    auto bare = std::make_shared<FactsStore>();
    bare->load({a});
    ASSERT_TRUE(until([&] { return !bare->isLoading(); }));
    EXPECT_FALSE(std::filesystem::exists(cache));
}

}  // namespace
}  // namespace vexo::workbench
