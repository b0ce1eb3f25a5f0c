// Tests of moving files and folders to the freedesktop Trash.

#include "Base/Trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Base/FileIO.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

namespace vexo::base {
namespace {

namespace fs = std::filesystem;
using vexo::testing::modeOf;
using vexo::testing::ScopedEnvironment;
using vexo::testing::ScratchFolder;

// Runs moveToTrash against a trash folder inside a scratch directory and checks the moved item,
// its .trashinfo record, the numbering of clashing names and what a failed move leaves. The
// fixture points XDG_DATA_HOME at the scratch directory and fixes both the time zone and the
// deletion time, so paths and dates are predictable. Members initialise in declaration order, and
// data_ and trash_ build their paths from scratch_, so scratch_ must stay first. Most sources come
// from makeFile, which puts them under "work", beside the trash folder.
class TrashTest : public ::testing::Test {
protected:
    ScratchFolder scratch_;
    ScopedEnvironment data_{"XDG_DATA_HOME", (scratch_ / "data").string()};
    ScopedEnvironment zone_{"TZ", "Europe/Berlin"};
    fs::path trash_ = scratch_ / "data" / "Trash";
    // Berlin is one hour ahead of UTC in December, so this instant must be recorded as 09:40:32,
    // local time without the fraction.
    Date now_ = *parseISO8601("2026-12-14T08:40:32.123Z");

    fs::path makeFile(const std::string& name, const std::string& content) {
        fs::path path = scratch_ / "work" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
        return path;
    }
};

TEST_F(TrashTest, MovesAFileAndRecordsWhereItCameFrom) {
    fs::path item = makeFile("my notes \xC3\xA9%.md", "hello");
    fs::path moved = moveToTrash(item, now_);

    EXPECT_EQ(moved, trash_ / "files" / "my notes \xC3\xA9%.md");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(readTextFile(moved), "hello");
    // Only the record's Path is percent-encoded: the space becomes %20, the two bytes of é %C3%A9
    // and the percent sign %25. The names in "files" and "info" keep their raw bytes.
    std::string expectedPath = (scratch_ / "work").string() + "/my%20notes%20%C3%A9%25.md";
    EXPECT_EQ(readTextFile(trash_ / "info" / "my notes \xC3\xA9%.md.trashinfo"),
              "[Trash Info]\nPath=" + expectedPath + "\nDeletionDate=2026-12-14T09:40:32\n");
    for (const fs::path& folder : {trash_, trash_ / "files", trash_ / "info"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
}

TEST_F(TrashTest, NameClashesGetNumberedNames) {
    std::vector<fs::path> moved;
    // Each round creates a.jsonl anew, since the call before moved it away; the contents 0, 1 and
    // 2 tell later which file got which name.
    for (int i = 0; i < 3; ++i) moved.push_back(moveToTrash(makeFile("a.jsonl", std::to_string(i)), now_));
    EXPECT_EQ(moved, (std::vector<fs::path>{trash_ / "files" / "a.jsonl", trash_ / "files" / "a.2.jsonl",
                                            trash_ / "files" / "a.3.jsonl"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readTextFile(moved[i]), std::to_string(i));
    EXPECT_TRUE(fs::exists(trash_ / "info" / "a.2.jsonl.trashinfo"));

    // A leftover item without its record still blocks its name.
    fs::create_directories(trash_ / "files" / "b");
    EXPECT_EQ(moveToTrash(makeFile("b", "x"), now_), trash_ / "files" / "b.2");
    EXPECT_FALSE(fs::exists(trash_ / "info" / "b.trashinfo"));
}

TEST_F(TrashTest, MovesFoldersAndLinksThemselves) {
    fs::path folder = makeFile("project/src/main.cpp", "int main() {}").parent_path().parent_path();
    // With the trailing slash, path::filename() would be empty, yet the item must still arrive as
    // "project".
    fs::path moved = moveToTrash(folder.string() + "/", now_);
    EXPECT_EQ(moved, trash_ / "files" / "project");
    EXPECT_EQ(readTextFile(moved / "src" / "main.cpp"), "int main() {}");
    EXPECT_FALSE(fs::exists(folder));

    fs::path target = makeFile("target.txt", "stays");
    fs::create_symlink(target, scratch_ / "work" / "link");
    fs::path link = moveToTrash(scratch_ / "work" / "link", now_);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readTextFile(target), "stays");
}

TEST_F(TrashTest, FailuresLeaveNoRecordBehind) {
    try {
        moveToTrash(scratch_ / "work" / "absent", now_);
        // ADD_FAILURE records the failure without throwing, so the handler below does not see it.
        ADD_FAILURE() << "moved nothing";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_NE(std::string(error.what()).find("absent"), std::string::npos) << error.what();
    }

    // /dev/shm is another file system here: the move cannot be a rename.
    fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    fs::path item = shm / ("vexo-trash-test-" + std::to_string(::getpid()));
    std::ofstream(item) << "x";
    // A rename works only within one file system; equal device numbers mean this failure cannot be
    // provoked here.
    struct stat a{}, b{};
    ::stat(item.c_str(), &a);
    ::stat(scratch_.path().c_str(), &b);
    if (a.st_dev == b.st_dev) {
        fs::remove(item);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    EXPECT_THROW(moveToTrash(item, now_), FileError);
    EXPECT_TRUE(fs::exists(item));
    // Covers both failed moves of this test, as they share one trash folder.
    EXPECT_TRUE(fs::is_empty(trash_ / "info"));
    fs::remove(item);
}

}  // namespace
}  // namespace vexo::base
