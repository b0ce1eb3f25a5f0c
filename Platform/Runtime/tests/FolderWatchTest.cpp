// Tests of folder watching on real temporary folders: new files, new nested folders, moves,
// coalescing over the latency (on the manual clock), stopping, overflow and the shared instance.

#include "Runtime/FolderWatch.h"
#include "Runtime/MainLoop.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vexo::rt {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs folder watches against real directories and gathers what they deliver, one entry in
// `batches` per callback. A test makes its changes, then either turns the loop until a path or a
// number of batches has come, or lets the loop read what is queued and moves the manual clock over
// the latency. The batches pile up until a test clears them, so it clears them where a path must
// be shown to be reported afresh. Absence is checked after a later change has been heard, or once
// the loop is idle.
struct FolderWatchFixture : ::testing::Test {
    vexo::testing::ScratchFolder scratch;
    std::string root = scratch.path().string();
    std::vector<FolderWatch::Changes> batches;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};

    std::string path(const std::string& relative) const { return root + "/" + relative; }
    // Truncates a file that exists, so a second write to the same path is a change to it and not a
    // new file.
    static void write(const std::string& file, const std::string& text = "x") {
        std::ofstream(file) << text;
    }
    FolderWatch::Callback collect() {
        return [this](const FolderWatch::Changes& changes) { batches.push_back(changes); };
    }
    // Events reach the loop through the kernel; wait for them with a bound, never a fixed sleep.
    bool waitForBatches(std::size_t count) {
        // Counts from the last clearing of `batches`: waiting for 3 after two deliveries waits for
        // one more.
        return loop.runUntil([&] { return batches.size() >= count; });
    }
    std::vector<std::string> allPaths() const {
        std::vector<std::string> all;
        for (auto& batch : batches) all.insert(all.end(), batch.paths.begin(), batch.paths.end());
        return all;
    }
    bool reported(const std::string& p) const {
        auto all = allPaths();
        return std::find(all.begin(), all.end(), p) != all.end();
    }
};

TEST_F(FolderWatchFixture, NewFileIsReportedByItsPath) {
    // The trailing slash is dropped, both in `folders()` and in the reported paths; otherwise the
    // new file would come out with a double slash and match nothing.
    FolderWatch watch(loop, {root + "/"}, {}, collect());
    ASSERT_TRUE(watch.isRunning());
    EXPECT_EQ(watch.folders(), std::vector<std::string>{root});
    write(path("notes.md"));
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_EQ(batches[0].paths, std::vector<std::string>{path("notes.md")});
    EXPECT_FALSE(batches[0].rescan);
}

TEST_F(FolderWatchFixture, NestedFoldersMadeAtOnceAreWatchedAndListed) {
    FolderWatch watch(loop, {root}, {}, collect());
    // Inotify watches single directories, not trees. When these are made only the root is watched,
    // so the lower folders and the early file must be found by listing `a` once its creation is
    // heard.
    fs::create_directories(path("a/b/c"));
    write(path("a/b/c/early.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("a/b/c/early.txt")); }));
    for (const char* p : {"a", "a/b", "a/b/c"}) EXPECT_TRUE(reported(path(p))) << p;
    // With the listing's results gone, a report of the late file shows that `a/b/c` has a watch of
    // its own.
    batches.clear();
    write(path("a/b/c/late.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("a/b/c/late.txt")); }));
}

TEST_F(FolderWatchFixture, FolderMovedInIsWatchedAndMovedOutIsForgotten) {
    std::string outside = root + "-outside";
    fs::create_directories(outside + "/inner");
    write(outside + "/inner/kept.txt");
    fs::create_directories(path("watched"));
    FolderWatch watch(loop, {path("watched")}, {}, collect());
    // A rename raises an event for the folder itself and none for what it holds, so
    // `inner/kept.txt` can only be reported by listing the folder that came in.
    fs::rename(outside, path("watched/moved"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("watched/moved/inner/kept.txt")); }));
    batches.clear();
    write(path("watched/moved/inner/new.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("watched/moved/inner/new.txt")); }));

    // A kernel watch stays with the directory when it is renamed. Unless the watches on `moved`
    // and `inner` are dropped, writes under `gone` would still be reported, and under the old
    // paths.
    fs::rename(path("watched/moved"), path("gone"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("watched/moved")); }));
    batches.clear();
    write(path("gone/inner/after.txt"));
    // Written after the file that must stay unheard: once the marker is reported, an event for the
    // other would have been read as well.
    write(path("watched/marker.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("watched/marker.txt")); }));
    // Looks for the name alone, since a leftover watch would report the file under its old folder
    // and not under `gone`.
    for (auto& p : allPaths()) EXPECT_EQ(p.find("after.txt"), std::string::npos) << p;
}

TEST_F(FolderWatchFixture, ChangesAreGatheredOverTheLatency) {
    FolderWatch watch(loop, {root}, {.latency = 2s}, collect());
    write(path("one"));
    write(path("two"));
    // A second change to a path already gathered: the batch below lists `one` a single time.
    write(path("one"), "again");
    loop.runUntilIdle();  // the kernel queues events before the write returns
    // The latency counts from when the loop read the changes, on the manual clock: at 1999 ms
    // nothing is due, and 1 ms later the 2 s are full.
    loop.advance(1999ms);
    EXPECT_TRUE(batches.empty());
    loop.advance(1ms);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].paths, (std::vector<std::string>{path("one"), path("two")}));
    write(path("three"));
    loop.runUntilIdle();
    loop.advance(2s);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].paths, std::vector<std::string>{path("three")});
}

TEST_F(FolderWatchFixture, FirstChangeAfterQuietCanBeDeliveredAtOnce) {
    FolderWatch watch(loop, {root}, {.latency = 2s, .deliverFirstAtOnce = true}, collect());
    write(path("first"));
    ASSERT_TRUE(waitForBatches(1));
    EXPECT_EQ(batches[0].paths, std::vector<std::string>{path("first")});
    // The pause runs from the first delivery and not from the second change. That change comes at
    // 500 ms, so it waits 1500 ms: 500 + 1499 is still too early, 500 + 1499 + 1 = 2000 is due.
    loop.advance(500ms);
    write(path("second"));
    loop.runUntilIdle();
    EXPECT_EQ(batches.size(), 1u);
    loop.advance(1499ms);
    EXPECT_EQ(batches.size(), 1u);
    loop.advance(1ms);  // two seconds after the first delivery
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].paths, std::vector<std::string>{path("second")});
    // Longer than the latency with no change, so the watch counts as quiet again and the third
    // file is delivered without a further advance.
    loop.advance(10s);
    write(path("third"));
    ASSERT_TRUE(waitForBatches(3));
}

TEST_F(FolderWatchFixture, NonRecursiveWatchIgnoresSubFolders) {
    fs::create_directories(path("sub"));
    FolderWatch watch(loop, {root}, {.recursive = false}, collect());
    write(path("sub/inside.txt"));
    // Comes after the write in the sub-folder, so hearing of it means the other had its chance to
    // be reported.
    write(path("top.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("top.txt")); }));
    loop.runUntilIdle();
    EXPECT_FALSE(reported(path("sub/inside.txt")));
}

// Inotify reports in order: once the later write is heard, the earlier ones would have been too.
TEST_F(FolderWatchFixture, SkippedFolderNamesAreNeitherWatchedNorEntered) {
    // The skipped folders are met in two ways: these are there when the watch begins, while
    // `a/b/.git` is made later and must be recognised when its creation is heard.
    for (const char* folder : {"a/b", "node_modules/x", ".git/objects"}) fs::create_directories(path(folder));
    FolderWatch watch(loop, {root}, {.skippedNames = {".git", "node_modules"}}, collect());
    write(path("node_modules/x/index.js"));
    write(path(".git/objects/1"));
    fs::create_directories(path("a/b/.git/refs"));
    write(path("a/b/.git/refs/main"));
    write(path("a/b/seen.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("a/b/seen.txt")); }));
    // Skipping concerns what lies inside: the folder itself is still reported as a new entry of
    // `a/b`, which is watched.
    EXPECT_TRUE(reported(path("a/b/.git")));
    for (const char* p : {"node_modules/x/index.js", ".git/objects/1", "a/b/.git/refs", "a/b/.git/refs/main"})
        EXPECT_FALSE(reported(path(p))) << p;
}

TEST_F(FolderWatchFixture, TheFolderLimitWatchesTheNearestFoldersFirst) {
    // Seven folders with the root, and room for four. Going level by level takes the root, `a`,
    // `b` and `c`; going down first would spend the limit on `a/aa/aaa` and leave `c` unheard.
    for (const char* folder : {"a/aa/aaa", "b/bb", "c"}) fs::create_directories(path(folder));
    int toldLimit = 0;
    FolderWatch watch(loop, {root}, {.folderLimit = 4, .onFolderLimit = [&] { ++toldLimit; }}, collect());
    // The loop has not turned yet, so the limit is told of from within the constructor.
    EXPECT_EQ(toldLimit, 1);
    write(path("a/aa/aaa/deep.txt"));
    write(path("a/aa/deeper.txt"));
    write(path("c/near.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("c/near.txt")); }));
    EXPECT_FALSE(reported(path("a/aa/aaa/deep.txt")));
    EXPECT_FALSE(reported(path("a/aa/deeper.txt")));
    write(path("b/new.txt"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("b/new.txt")); }));
    EXPECT_EQ(toldLimit, 1) << "told once";
}

TEST_F(FolderWatchFixture, NoCallbackAfterStopAndStoppingTwiceIsHarmless) {
    FolderWatch watch(loop, {root}, {.latency = 1s}, collect());
    write(path("pending"));
    loop.runUntilIdle();  // gathered, not yet delivered
    watch.stop();
    EXPECT_FALSE(watch.isRunning());
    watch.stop();
    write(path("after"));
    loop.runUntilIdle();
    // Goes well past the 1 s latency, so a delivery left scheduled for `pending` would fire here.
    loop.advance(5s);
    EXPECT_TRUE(batches.empty());
}

TEST_F(FolderWatchFixture, StopInsideTheCallback) {
    // Declared ahead of the watch it will hold, because the callback reaches the watch through
    // this variable.
    std::unique_ptr<FolderWatch> watch;
    int calls = 0;
    watch = std::make_unique<FolderWatch>(loop, std::vector<std::string>{root},
                                          FolderWatch::Options{},
                                          [&](const FolderWatch::Changes&) {
                                              ++calls;
                                              // Stops the watch while it is still delivering:
                                              // `stop` must be able to return into the running
                                              // callback, and the later write must not bring a
                                              // second call.
                                              watch->stop();
                                          });
    write(path("a"));
    ASSERT_TRUE(loop.runUntil([&] { return calls > 0; }));
    write(path("b"));
    loop.runUntilIdle();
    EXPECT_EQ(calls, 1);
}

TEST_F(FolderWatchFixture, DestructorStopsTheWatch) {
    auto watch = std::make_unique<FolderWatch>(loop, std::vector<std::string>{root},
                                               FolderWatch::Options{}, collect());
    write(path("before"));
    // The change before this may already be queued in the kernel. Destroying the watch must drop
    // it, since its callback would otherwise run for an object that is gone.
    watch.reset();
    write(path("after"));
    loop.runUntilIdle();
    EXPECT_TRUE(batches.empty());
}

TEST_F(FolderWatchFixture, AnEmptyListOrAFolderWithNothingAboveItNeverCallsBack) {
    FolderWatch none(loop, {}, {}, collect());
    // A relative path offers no existing folder above it to wait in, so the watch does not run,
    // unlike one on a missing folder with an absolute path.
    FolderWatch nowhere(loop, {"relative/folder"}, {}, collect());
    EXPECT_FALSE(none.isRunning());
    EXPECT_FALSE(nowhere.isRunning());
    none.stop();
    write(path("file"));
    loop.runUntilIdle();
    EXPECT_TRUE(batches.empty());
}

// An agent's home made after the watch began (two levels at once, then one by one), and made
// again after it went: reported with what it holds, then followed; nothing else on the way is.
TEST_F(FolderWatchFixture, AFolderMadeLaterIsFollowedFromThenOn) {
    FolderWatch watch(loop, {path("home/.claude/projects")}, {}, collect());
    // Neither `home` nor anything below it exists yet; the watch counts as running while it waits
    // for the folder to appear.
    ASSERT_TRUE(watch.isRunning());
    write(path("unrelated.txt"));
    fs::create_directories(path("home/.claude"));
    write(path("home/.claude/settings.json"));
    fs::create_directories(path("home/.claude/projects/-work"));
    write(path("home/.claude/projects/-work/early.jsonl"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("home/.claude/projects/-work/early.jsonl")); }));
    EXPECT_TRUE(reported(path("home/.claude/projects")));
    // To see the folder appear, the folders above it have to be observed; what else happens in
    // them must not leak into the reports.
    EXPECT_FALSE(reported(path("unrelated.txt")));
    EXPECT_FALSE(reported(path("home/.claude/settings.json")));

    write(path("home/.claude/projects/-work/late.jsonl"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("home/.claude/projects/-work/late.jsonl")); }));

    // Takes away the followed folder together with its parent, so the watch has to go back to
    // waiting further up. Folder and file are made again before the loop turns, so the old watches
    // and the new folder meet in one run of events.
    fs::remove_all(path("home/.claude"));
    fs::create_directories(path("home/.claude/projects"));
    write(path("home/.claude/projects/again.jsonl"));
    ASSERT_TRUE(loop.runUntil([&] { return reported(path("home/.claude/projects/again.jsonl")); }));
}

TEST_F(FolderWatchFixture, WatchesShareOneInotifyInstanceAndKeepTheirFolders) {
    auto countInotifyInstances = [] {
        int count = 0;
        for (auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            auto target = fs::read_symlink(entry.path(), error);
            // A descriptor may be gone by the time its link is read, the listing's own among them,
            // so a failed read is passed over.
            if (!error && target.string() == "anon_inode:inotify") ++count;
        }
        return count;
    };
    std::vector<FolderWatch::Changes> other;
    auto first = std::make_unique<FolderWatch>(loop, std::vector<std::string>{root},
                                               FolderWatch::Options{}, collect());
    // Same folder as the first watch. An inotify instance keeps one kernel watch per directory, so
    // the two share it, and it may go only when the last of them does.
    FolderWatch second(loop, {root}, {},
                       [&](const FolderWatch::Changes& c) { other.push_back(c); });
    EXPECT_EQ(countInotifyInstances(), 1);
    write(path("both"));
    ASSERT_TRUE(loop.runUntil([&] { return !batches.empty() && !other.empty(); }));
    first.reset();  // the shared kernel watch stays for the second
    write(path("second only"));
    ASSERT_TRUE(loop.runUntil([&] { return other.size() >= 2; }));
    EXPECT_EQ(other.back().paths, std::vector<std::string>{path("second only")});
    // Still the one batch from before the reset: the later file went to the second watch alone.
    EXPECT_EQ(batches.size(), 1u);
}

TEST_F(FolderWatchFixture, EventsReachTheLoopOfTheirWatchWhicheverLoopReadsThem) {
    // A second loop on the same clock. Whichever loop turns first drains the queue for both, but a
    // callback must still run on the loop its watch was given.
    MainLoop otherLoop{clock};
    fs::create_directories(path("mine"));
    fs::create_directories(path("other"));
    std::vector<FolderWatch::Changes> other;
    FolderWatch mine(loop, {path("mine")}, {}, collect());
    FolderWatch theirs(otherLoop, {path("other")}, {},
                       [&](const FolderWatch::Changes& c) { other.push_back(c); });
    write(path("other/file"));
    loop.runUntilIdle();  // reads the shared queue and hands the event to the other loop
    EXPECT_TRUE(batches.empty());
    EXPECT_TRUE(other.empty());
    otherLoop.runUntilIdle();
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].paths, std::vector<std::string>{path("other/file")});
}

TEST_F(FolderWatchFixture, QueueOverflowAsksForARescan) {
    FolderWatch watch(loop, {root}, {.latency = 1s}, collect());
    // More events than the kernel queues (16384 by default): a create and a delete per round.
    std::string file = path("churn");
    // The loop does not turn meanwhile, so nothing empties the queue: 9000 rounds of two events
    // make 18000. Create and delete alternate because the kernel merges an event with an identical
    // one just before it.
    for (int i = 0; i < 9000; ++i) {
        int fd = ::open(file.c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ::unlink(file.c_str());
    }
    // Made while the queue is full, so its creation event is dropped and nothing but a rescan can
    // find it.
    fs::create_directories(path("made during overflow"));
    loop.runUntilIdle();
    loop.advance(1s);
    ASSERT_FALSE(batches.empty());
    bool rescan = std::any_of(batches.begin(), batches.end(), [](auto& b) { return b.rescan; });
    EXPECT_TRUE(rescan);
    // What changed is unknown after an overflow, so the watched folder itself is named along with
    // the rescan mark.
    EXPECT_TRUE(reported(root));
    // The rescan also watched the folder whose creation event was lost.
    batches.clear();
    write(path("made during overflow/file"));
    loop.runUntilIdle();
    loop.advance(1s);
    EXPECT_TRUE(reported(path("made during overflow/file")));
}

}  // namespace
}  // namespace vexo::rt
