// Tests of watching one file on real temporary files: writes, deletion with and without a writer
// holding the file, renaming, and stopping.

#include "Runtime/FileWatch.h"
#include "Runtime/FolderWatch.h"
#include "Runtime/MainLoop.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vexo::rt {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using vexo::testing::openDescriptors;

// Runs a watch on one real file and folds what it reports into a single set of flags. A test
// changes the file, then turns the loop until the flag it expects shows up in `seen()`, which sums
// up the reports gathered since `reports` was last cleared. The watch is built before the change
// it should hear of, and its callback points back into the fixture.
struct FileWatchFixture : ::testing::Test {
    vexo::testing::ScratchFolder scratch;
    std::string file = (scratch.path() / "t.jsonl").string();
    std::vector<FileWatch::Events> reports;
    // Declared before `loop`, which is built from it: members are initialised in the order of
    // declaration.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    MainLoop loop{clock};

    FileWatchFixture() { append(file, "{}\n"); }

    static void append(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::app) << text;
    }
    FileWatch::Callback collect() {
        return [this](const FileWatch::Events& events) { reports.push_back(events); };
    }
    // One change may arrive spread over several reports, so the flags are joined: a report with
    // `written` followed by one with `renamed` gives both.
    FileWatch::Events seen() const {
        FileWatch::Events all;
        for (const auto& r : reports) {
            all.written |= r.written;
            all.deleted |= r.deleted;
            all.renamed |= r.renamed;
        }
        return all;
    }
    // Events come through the kernel: wait with a bound, never a fixed sleep.
    bool waitFor(bool FileWatch::Events::*flag) {
        return loop.runUntil([&] { return seen().*flag; });
    }
};

TEST_F(FileWatchFixture, ReportsWritesToTheFile) {
    FileWatch watch(loop, file, collect());
    ASSERT_TRUE(watch.isRunning());
    append(file, "{\"a\":1}\n");
    ASSERT_TRUE(waitFor(&FileWatch::Events::written));
    EXPECT_FALSE(seen().deleted);
    EXPECT_FALSE(seen().renamed);
}

TEST_F(FileWatchFixture, UnlinkCountsAsDeletedWhileAWriterKeepsTheFileOpen) {
    // The open descriptor keeps the inode alive after the unlink, so the kernel holds back its own
    // "deleted" event for the file until the close. The watch has to tell from the lost name
    // instead.
    int writer = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    FileWatch watch(loop, file, collect());
    fs::remove(file);
    EXPECT_TRUE(waitFor(&FileWatch::Events::deleted));
    ::close(writer);
}

TEST_F(FileWatchFixture, FollowsTheRenamedFileNotANewOneAtThePath) {
    FileWatch watch(loop, file, collect());
    // Opened before the rename, so later writes through it reach the moved file and not whatever
    // then lies at the old path.
    int writer = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    fs::rename(file, scratch.path() / "moved.jsonl");
    ASSERT_TRUE(waitFor(&FileWatch::Events::renamed));

    // `seen()` adds up old reports; without the clearing, an earlier flag could pass for a new
    // one.
    reports.clear();
    append(file, "a new file at the old path\n");
    // The condition never holds, so the loop runs for the whole limit and a stray report has time
    // to arrive.
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_FALSE(seen().written);
    ASSERT_EQ(::write(writer, "x\n", 2), 2);  // the moved file grows
    ASSERT_TRUE(waitFor(&FileWatch::Events::written));
    ::close(writer);
}

TEST_F(FileWatchFixture, StoppedWatchReportsNothingAndHoldsNoDescriptor) {
    FileWatch(loop, file, collect()).stop();  // the shared inotify instance stays once made
    std::size_t before = openDescriptors();
    FileWatch watch(loop, file, collect());
    ASSERT_TRUE(watch.isRunning());
    // A running watch costs one descriptor of its own on top of the shared instance, and `stop`
    // must give it back.
    EXPECT_EQ(openDescriptors(), before + 1);
    watch.stop();
    EXPECT_FALSE(watch.isRunning());
    EXPECT_EQ(openDescriptors(), before);
    append(file, "more\n");
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_TRUE(reports.empty());
}

TEST_F(FileWatchFixture, MissingFileIsNotWatched) {
    FileWatch watch(loop, (scratch.path() / "none.jsonl").string(), collect());
    EXPECT_FALSE(watch.isRunning());
}

TEST_F(FileWatchFixture, SharesTheInstanceWithAFolderWatchOfItsFolder) {
    std::vector<FolderWatch::Changes> changes;
    // The file's folder is watched through the same instance, so one append has to reach both
    // watches, neither taking the event from the other.
    FolderWatch folder(loop, {scratch.path().string()}, {}, [&](const FolderWatch::Changes& c) { changes.push_back(c); });
    FileWatch watch(loop, file, collect());
    append(file, "{}\n");
    EXPECT_TRUE(waitFor(&FileWatch::Events::written));
    EXPECT_TRUE(loop.runUntil([&] { return !changes.empty(); }));
}

}  // namespace
}  // namespace vexo::rt
