// The preview's folder watcher on real temporary folders and the manual clock: one reload per
// burst, rename-replace and deletion, the sibling rules, links, and the folder limit.

#include "Controller/FolderWatcher.h"

#include "Runtime/MainLoop.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vexo::peephole {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a real watcher on temporary folders: file events come from the kernel through the loop,
// while the delay before a reload is measured on a manual clock. The timing tests share one order:
// make the watcher, change files, wait in scheduled(), then advance the clock and read the call
// counter. Advancing before the events are in would move time past a callback that is not yet
// scheduled. The other tests ask the watcher about paths directly, or count the kernel watches it
// holds.
struct FolderWatcherTest : ::testing::Test {
    vexo::testing::ScratchFolder scratch;
    std::shared_ptr<rt::ManualClock> clock = std::make_shared<rt::ManualClock>();
    rt::MainLoop loop{clock};
    int calls = 0;

    // The callback captures the fixture, which outlives the watcher because each test holds that
    // in a local variable.
    std::shared_ptr<FolderWatcher> watch(const fs::path& file, bool siblings) {
        return FolderWatcher::make(loop, URL::fileURL(file.string()), siblings, [this] { ++calls; });
    }
    // Kernel events reach the loop in their own time: wait for the scheduled callback, drain the
    // rest of the burst, then let the manual clock decide.
    bool scheduled(const FolderWatcher& watcher) {
        // The result is kept from before the drain, so the caller learns whether a callback was
        // ever scheduled. The drain matters because a late event of the same burst could otherwise
        // arrive after the clock has moved.
        bool seen = loop.runUntil([&] { return watcher.pending(); });
        loop.runUntilIdle();
        return seen;
    }
    // Opening truncates the file, and the temporary stream closes at the end of the statement, so
    // the new content is in place on return.
    static void write(const fs::path& file, const std::string& text = "x") { std::ofstream(file) << text; }
};

TEST_F(FolderWatcherTest, TenQuickWritesGiveOneCallAfterThreeTenths) {
    fs::path page = scratch.file("notes.txt", "0");
    auto watcher = watch(page, false);
    for (int k = 0; k < 10; ++k) write(page, std::to_string(k));
    ASSERT_TRUE(scheduled(*watcher));
    loop.advance(100ms);
    // 100 + 199 = 299 ms, one short of the delay; the 1 ms step below reaches 300 and must release
    // the call.
    loop.advance(199ms);
    EXPECT_EQ(calls, 0);
    loop.advance(1ms);
    EXPECT_EQ(calls, 1);
    // Two more seconds without a write show that the other nine writes left no call behind.
    loop.advance(2s);
    EXPECT_EQ(calls, 1);
}

TEST_F(FolderWatcherTest, RenameReplaceReloads) {
    fs::path page = scratch.file("notes.txt", "old");
    auto watcher = watch(page, false);
    fs::path next = scratch.file("notes.txt.tmp", "new");
    // The rename puts a different inode under the page's name, so a watch tied to the old file
    // alone would miss the new content.
    fs::rename(next, page);
    ASSERT_TRUE(scheduled(*watcher));
    loop.advance(300ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(FolderWatcherTest, DeletionCallsNothingAndRecreationDoes) {
    fs::path page = scratch.file("shot.png", "png");
    auto watcher = watch(page, false);
    fs::remove(page);
    // A deletion does schedule a callback; only when the delay ends does it turn out that there is
    // nothing to reload, so the count stays 0 and nothing remains pending.
    ASSERT_TRUE(scheduled(*watcher));
    loop.advance(300ms);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(watcher->pending());
    write(page, "again");
    ASSERT_TRUE(scheduled(*watcher));
    loop.advance(300ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(FolderWatcherTest, StoppingDropsTheScheduledCall) {
    fs::path page = scratch.file("notes.txt");
    auto watcher = watch(page, false);
    write(page, "y");
    ASSERT_TRUE(scheduled(*watcher));
    // The stop falls between the scheduling and the due time, so the second that follows would
    // fire the call if it were still held.
    watcher->stop();
    loop.advance(1s);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(watcher->isRunning());
}

// One question to counts() and its expected answer. The siblings flag is passed with each question
// and is separate from the mode the watcher was made with.
struct CountCase {
    std::string path;  // relative to the page's folder
    bool siblings;
    bool counts;
};

TEST_F(FolderWatcherTest, SiblingRules) {
    fs::path page = scratch.file("site/index.md");
    fs::path other = scratch.folder("elsewhere");
    auto watcher = watch(page, true);
    // The same style.css counts only with siblings, while the page itself counts either way.
    // Extensions match in capitals too, as IMG.PNG shows, but folder names are case-sensitive:
    // Library is skipped and library is not. A skipped folder rules out everything below it at any
    // depth, as in deep/er/node_modules/pkg/lib.js.
    const CountCase cases[] = {
        {"index.md", false, true},
        {"index.md", true, true},
        {"style.css", false, false},
        {"style.css", true, true},
        {"js/app.js", true, true},
        {"IMG.PNG", true, true},
        {"report.docx", true, false},
        {"Makefile", true, false},
        {"node_modules/lib.js", true, false},
        {"deep/er/node_modules/pkg/lib.js", true, false},
        {".git/hooks/x.js", true, false},
        {".lane/a.css", true, false},
        {".build/out.js", true, false},
        {"Library/a.css", true, false},
        {"library/a.css", true, true},
        {"../elsewhere/a.css", true, false},
    };
    for (const CountCase& c : cases) {
        // Joining paths does not resolve "..", so the last case reaches counts() as a path that
        // begins with the page's folder and still leads out of it.
        std::string path = (scratch.path() / "site" / c.path).string();
        EXPECT_EQ(watcher->counts(path, c.siblings), c.counts) << c.path << (c.siblings ? " with siblings" : "");
    }
}

TEST_F(FolderWatcherTest, StyleSheetBesideThePageReloads) {
    fs::path page = scratch.file("site/index.html", "<p>hi</p>");
    auto watcher = watch(page, true);
    // This folder did not exist when the watcher was made, and the loop does not run before
    // main.css is written into it. The reload must come even if the file is there before the new
    // folder is watched.
    fs::create_directories(scratch.path() / "site" / "css");
    write(scratch.path() / "site" / "css" / "main.css", "p{}");
    ASSERT_TRUE(scheduled(*watcher));
    loop.advance(300ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(FolderWatcherTest, FileReachedThroughALinkedFolder) {
    fs::path page = scratch.file("real/notes.md", "# a");
    fs::create_directory_symlink(scratch.path() / "real", scratch.path() / "link");
    auto watcher = watch(scratch.path() / "link" / "notes.md", true);
    // The watcher reports the file with the link resolved, so its path equals the one under real/
    // and not the one it was given.
    EXPECT_EQ(watcher->file().filePath(), page.string());
    write(scratch.path() / "link" / "notes.md", "# b");
    ASSERT_TRUE(scheduled(*watcher));
    loop.advance(300ms);
    EXPECT_EQ(calls, 1);
}

// Each inotify watch of the process is one "inotify wd:" line in its descriptor's fdinfo.
std::size_t inotifyWatches() {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A link that cannot be read gives an empty path, which differs from the inotify name, so
        // that descriptor is skipped and the count goes on.
        if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify") continue;
        for (const std::string& line : vexo::testing::fileLines("/proc/self/fdinfo/" + entry.path().filename().string()))
            if (line.starts_with("inotify wd:")) ++count;
    }
    return count;
}

TEST_F(FolderWatcherTest, SiblingModeWatchesAtMostTheFolderLimit) {
    fs::path page = scratch.file("tree/index.md");
    // With the page's own folder this makes 5001 folders, which has to stay above folderLimit for
    // the test to reach the limit.
    for (int k = 0; k < 5000; ++k) fs::create_directory(scratch.path() / "tree" / ("d" + std::to_string(k)));
    // Watches held elsewhere in the process are counted first, so the checks below measure this
    // watcher alone.
    std::size_t before = inotifyWatches();
    int toldLimit = 0;
    auto watcher = FolderWatcher::make(loop, URL::fileURL(page.string()), true, [] {}, [&] { ++toldLimit; });
    // The loop has not run since make(), so the watches and the one notice about the limit must
    // both be there when it returns.
    EXPECT_EQ(inotifyWatches() - before, FolderWatcher::folderLimit);
    EXPECT_EQ(toldLimit, 1);
    watcher->stop();
    EXPECT_EQ(inotifyWatches(), before);
}

}  // namespace
}  // namespace vexo::peephole
