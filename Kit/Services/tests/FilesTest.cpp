// Plug-in data folders and folder watches on real folders.

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "TestSupport/GiveUp.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexo {
namespace {

namespace fs = std::filesystem;

// Checks the data folder and the folder watches a plug-in scope hands out, using real folders in a
// scratch directory. Watches report through record() into `changed`, and a test runs the fixture's
// loop until the path it waits for appears there. That nothing is reported is shown by running the
// loop for a fixed time, or by waiting for a later change that must be seen.
class FilesTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    testing::ScratchFolder scratch;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("notes");
    std::vector<std::string> changed;

    FolderWatch::Callback record() {
        return [this](const std::vector<std::string>& paths) { changed.insert(changed.end(), paths.begin(), paths.end()); };
    }
    // Compares text exactly, so a watch has to report a path spelled as the scratch folder spells
    // it.
    bool sawPath(const fs::path& path) { return std::ranges::find(changed, path.string()) != changed.end(); }
};

TEST_F(FilesTest, DataFolderIsMadeWhenTheHostNamesOne) {
    EXPECT_EQ(scope->dataFolder(), std::nullopt);
    fs::path folder = scratch / "data/plugins/notes";
    // The folder lies several levels deep, so the missing parents have to be made too.
    host->dataFolders["notes"] = URL::fileURL(folder.string());
    EXPECT_EQ(scope->dataFolder(), URL::fileURL(folder.string()));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(scope->dataFolder(), URL::fileURL(folder.string()));  // an existing folder is no error
}

TEST_F(FilesTest, WatchReportsChangedFilesUntilTheScopeGoes) {
    fs::path folder = scratch.folder("library");
    auto watch = scope->watch({URL::fileURL(folder.string())}, 0.05, record());
    EXPECT_TRUE(watch->isRunning());
    fs::path note = scratch.file("library/note.md", "one");
    ASSERT_TRUE(fixture.loop.runUntil([&] { return sawPath(note); }));

    scope->dispose();
    EXPECT_FALSE(watch->isRunning());
    // Forgets what came before the disposal, so that the check below sees only later reports.
    changed.clear();
    scratch.file("library/later.md", "two");
    // The condition is never true, so the loop runs for the full 100 ms and a stray report has
    // time to arrive.
    fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(changed.empty());
    watch->stop();  // twice is harmless
}

// A change in a skipped folder, or in one past the limit, is never reported; one in a near folder
// written after them is, so by then the others would have come.
TEST_F(FilesTest, AScopesWatchKeepsToItsLimitsNearestFoldersFirst) {
    // With a limit of 3, the nearest folders "tree", "tree/a" and "tree/b" use it up and
    // "tree/a/aa" is left out. The skipped "node_modules" must not take a place, or one of the
    // near folders could lose its own.
    for (const char* folder : {"tree/a/aa", "tree/b", "tree/node_modules/x"}) scratch.folder(folder);
    auto watch = scope->watch({URL::fileURL((scratch / "tree").string())}, 0.05, record(),
                              {.skippedNames = {"node_modules"}, .folderLimit = 3});
    scratch.file("tree/node_modules/x/index.js", "skipped");
    scratch.file("tree/a/aa/deep.md", "past the limit");
    fs::path near = scratch.file("tree/b/near.md", "watched");
    ASSERT_TRUE(fixture.loop.runUntil([&] { return sawPath(near); }, testing::kGiveUp));
    EXPECT_FALSE(sawPath(scratch / "tree/node_modules/x/index.js"));
    EXPECT_FALSE(sawPath(scratch / "tree/a/aa/deep.md"));
    // Changes after the first are gathered over the latency, on the manual clock.
    fs::path top = scratch.file("tree/a/top.md", "watched");
    // Every check moves the clock on by 50 ms, the watch's whole latency; if it stood still, the
    // gathered change would not be delivered.
    EXPECT_TRUE(fixture.loop.runUntil([&] {
        fixture.clock->advance(std::chrono::milliseconds(50));
        return sawPath(top);
    }, testing::kGiveUp));
}

TEST_F(FilesTest, WatchesThatNeverCallBack) {
    auto none = scope->watch({}, 1, record());
    EXPECT_FALSE(none->isRunning());
    none->stop();

    scope->dispose();
    // A disposed scope still returns a watch object, one that never runs, so callers need no null
    // check here.
    auto late = scope->watch({URL::fileURL(scratch.path().string())}, 0.05, record());
    EXPECT_FALSE(late->isRunning());
}

TEST_F(FilesTest, AWatchLetGoStopsWithItsLastOwner) {
    fs::path folder = scratch.folder("cache");
    // Made directly and not through the scope, so this pointer is the sole owner and reset()
    // destroys the watch without a call to stop().
    auto watch = std::make_unique<FolderWatch>(std::vector<std::string>{folder.string()}, 0.05, record());
    EXPECT_TRUE(watch->isRunning());
    watch.reset();
    scratch.file("cache/x");
    fixture.loop.runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(changed.empty());
}

}  // namespace
}  // namespace vexo
