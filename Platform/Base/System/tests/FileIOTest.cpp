// Tests of whole-file reads and atomic writes on real files.

#include "Base/FileIO.h"
#include "Base/PrivateFolder.h"
#include "Base/Uuid.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TestSupport/FileInspection.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/TestMounts.h"

namespace vexo::base {
namespace {

namespace fs = std::filesystem;
using vexo::testing::folderEntries;
using vexo::testing::modeOf;
using vexo::testing::ScratchFolder;

// Runs whole-file reads, atomic writes, appends, non-replacing renames and private folder creation
// against real files, checking contents, permission bits and error details. Tests that write work
// in a ScratchFolder of their own, so listing it afterwards shows whether a temporary file stayed
// behind. The umask and TMPDIR belong to the whole process: tests put the umask back themselves
// and leave TMPDIR to a ScopedEnvironment. The append test needs a small mounted disk and is
// skipped without one.
TEST(FileIO, WritesAndReadsWholeFiles) {
    ScratchFolder folder;
    fs::path path = folder / "state.json";
    writeFileAtomically(path, std::string_view("{\"a\":1}"));
    EXPECT_EQ(readTextFile(path), "{\"a\":1}");
    writeFileAtomically(path, std::string_view(""));
    EXPECT_EQ(readTextFile(path), "");

    // Multiplying by 7 and keeping the low byte runs through all 256 values, NUL and newline
    // included (index 37 gives 259, stored as 3), so any text handling would show.
    std::vector<std::uint8_t> bytes(100'000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    writeFileAtomically(path, bytes);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"state.json"});

    // 255 bytes is the usual Linux limit for one name. Wrapping the whole name as ".<name>.<12 hex
    // digits>.tmp" would need 273 and be refused.
    std::string longName(255, 'n');
    writeFileAtomically(folder / longName, std::string_view("long"));
    EXPECT_EQ(readTextFile(folder / longName), "long");
}

TEST(FileIO, ReadsFilesThatReportNoSize) {
    // Files under /proc report a size of 0, so the reader has to go on to the end of the data
    // whatever the size says.
    EXPECT_NE(readTextFile("/proc/self/status").find("Pid:"), std::string::npos);
}

TEST(FileIO, ModeIsKeptGivenOrDefault) {
    ScratchFolder folder;
    // With the mask fixed, the default mode is predictable: 0666 less 022 is 0644.
    mode_t previous = ::umask(022);

    fs::path fresh = folder / "fresh";
    writeFileAtomically(fresh, std::string_view("x"));
    EXPECT_EQ(modeOf(fresh), 0644u);

    fs::path kept = folder / "kept";
    std::ofstream(kept) << "old";
    // 0640 differs from the 0644 a new file would get, so the check below tells a kept mode from a
    // default one.
    fs::permissions(kept, fs::perms(0640));
    writeFileAtomically(kept, std::string_view("new"));
    EXPECT_EQ(modeOf(kept), 0640u);
    EXPECT_EQ(readTextFile(kept), "new");

    fs::path secret = folder / "secret";
    writeFileAtomically(secret, std::string_view("token"), {.mode = 0600});
    EXPECT_EQ(modeOf(secret), 0600u);
    // An explicit mode wins over that of the file being replaced, here 0640.
    writeFileAtomically(kept, std::string_view("newer"), {.mode = 0600});
    EXPECT_EQ(modeOf(kept), 0600u);

    ::umask(previous);
}

TEST(FileIO, FailedWriteLeavesNoTemporaryFile) {
    ScratchFolder folder;
    // The rename fails at the very end: a folder stands where the file should go.
    fs::path blocked = folder / "blocked";
    fs::create_directory(blocked);
    std::ofstream(blocked / "inside") << "keep";
    try {
        writeFileAtomically(blocked, std::string_view("data"));
        ADD_FAILURE() << "wrote over a folder";
    } catch (const FileError& error) {
        // The error carries the path the caller asked for, not that of the temporary file whose
        // rename failed.
        EXPECT_EQ(error.path(), blocked);
        EXPECT_NE(std::string(error.what()).find(blocked.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"blocked"});
    EXPECT_EQ(readTextFile(blocked / "inside"), "keep");

    // Here the failure comes at the start instead: the parent is missing, and the write must not
    // create it.
    EXPECT_THROW(writeFileAtomically(folder / "missing" / "file", std::string_view("x")), FileError);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"blocked"});
}

TEST(FileIO, ReplacesASymbolicLinkNotItsTarget) {
    ScratchFolder folder;
    std::ofstream(folder / "target") << "target";
    fs::create_symlink(folder / "target", folder / "link");
    // Renaming over a link replaces the link's own entry, whereas opening it for writing would
    // have changed the target.
    writeFileAtomically(folder / "link", std::string_view("replaced"));
    EXPECT_FALSE(fs::is_symlink(folder / "link"));
    EXPECT_EQ(readTextFile(folder / "link"), "replaced");
    EXPECT_EQ(readTextFile(folder / "target"), "target");
}

TEST(PrivateFolder, IsTheUsersAloneAndNeverALink) {
    ScratchFolder folder;
    const fs::path made = folder / "a" / "b" / "private";
    ASSERT_TRUE(makePrivateFolder(made));
    EXPECT_EQ(modeOf(made) & 0777, 0700u);
    const fs::path open = folder / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms(0755));
    ASSERT_TRUE(makePrivateFolder(open));
    EXPECT_EQ(modeOf(open) & 0777, 0700u);
    // The target is already a 0700 folder by now, so only its being reached through a link can
    // explain the refusal.
    fs::create_directory_symlink(open, folder / "link");
    EXPECT_FALSE(makePrivateFolder(folder / "link"));
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(makePrivateFolder(folder / "file"));
}

TEST(PrivateFolder, ANewOneIsNeverOneAlreadyThere) {
    ScratchFolder folder;
    const mode_t before = ::umask(0277);  // would take the owner's write and search bits
    // The result is kept and asserted after the umask is restored, because a failing ASSERT leaves
    // the test at once.
    const bool made = makeNewPrivateFolder(folder / "new");
    ::umask(before);
    ASSERT_TRUE(made);
    // A bare mkdir asking for 0700 under mask 0277 would give 0500, so the full mode has to be set
    // regardless of the umask.
    EXPECT_EQ(modeOf(folder / "new") & 0777, 0700u);
    fs::create_directory(folder / "prepared");
    fs::create_directory_symlink(folder / "prepared", folder / "link");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    // A name counts as taken even when it is a link to nothing.
    for (const char* name : {"new", "prepared", "link", "dangling"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(makeNewPrivateFolder(folder / name));
    }
    // Missing parents are not created here, unlike with makePrivateFolder, which made "a" and "b"
    // above.
    EXPECT_FALSE(makeNewPrivateFolder(folder / "no" / "parent"));
}

TEST(PrivateFolder, TemporaryFoldersAreNewPrivateAndNamedByPrefix) {
    ScratchFolder folder;
    vexo::testing::ScopedEnvironment temporary("TMPDIR", folder.path().string());
    const auto first = makeTemporaryFolder("vexo-artifact-");
    const auto second = makeTemporaryFolder("vexo-artifact-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), folder.path());
    const std::string name = first->filename().string();
    // The 36 characters are a UUID's text: 32 hex digits and 4 hyphens. The prefix before it is 14
    // long, hence the substr(14) below.
    ASSERT_EQ(name.size(), std::string_view("vexo-artifact-").size() + 36);
    EXPECT_TRUE(name.starts_with("vexo-artifact-"));
    const auto uuid = Uuid::fromString(name.substr(14));
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->toString(), name.substr(14));  // upper case
    EXPECT_EQ(modeOf(*first) & 0777, 0700u);
    // A missing temporary folder yields nothing rather than being created.
    vexo::testing::ScopedEnvironment missing("TMPDIR", (folder / "missing").string());
    EXPECT_FALSE(makeTemporaryFolder("vexo-artifact-"));
}

TEST(FileIO, RenamesWithoutReplacingLeaveWhateverIsThere) {
    ScratchFolder folder;
    std::ofstream(folder / "moved") << "moved";
    std::ofstream(folder / "kept") << "kept";
    // A check that follows links would report this name as free, yet a rename would destroy the
    // link.
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_FALSE(renameWithoutReplacing(folder / "moved", folder / "kept"));
    EXPECT_FALSE(renameWithoutReplacing(folder / "moved", folder / "dangling"));
    EXPECT_EQ(readTextFile(folder / "kept"), "kept");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
    EXPECT_TRUE(renameWithoutReplacing(folder / "moved", folder / "new"));
    EXPECT_EQ(readTextFile(folder / "new"), "moved");
    EXPECT_FALSE(fs::exists(folder / "moved"));
    // An occupied destination returns false, but a missing source throws, so callers can tell the
    // two apart.
    try {
        renameWithoutReplacing(folder / "moved", folder / "again");
        ADD_FAILURE() << "a missing file moved";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path(), folder / "moved");
    }
}

TEST(FileIO, ReadErrorsNameThePathAndReason) {
    ScratchFolder folder;
    struct Case {
        fs::path path;
        int error;
    };
    // The absent file fails on opening. A folder can be opened for reading and fails only at the
    // read, so both steps must report path and reason.
    for (const Case& c : {Case{folder / "absent", ENOENT}, Case{folder.path(), EISDIR}}) {
        SCOPED_TRACE(c.path);
        try {
            readFile(c.path);
            ADD_FAILURE() << "read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code().value(), c.error);
            EXPECT_EQ(error.path(), c.path);
            std::string message = error.what();
            EXPECT_NE(message.find("Cannot read " + c.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(std::strerror(c.error)), std::string::npos) << message;
        }
    }
}

// An append lands after what is there and is whole or absent: on a disk that fills up in its
// middle (the last page of the file has room for a few of its bytes) the file is cut back to what
// it was, and a missing file is not made.
TEST(FileIO, AnAppendLandsWholeOrNotAtAll) {
    ScratchFolder folder;
    vexo::testing::TestMounts mounts;
    const std::filesystem::path disk = folder.path() / "disk";
    if (auto why = mounts.small(disk, 64 * 1024)) GTEST_SKIP() << *why;
    const std::filesystem::path file = disk / "t.jsonl";
    // 8185 letters and a newline make 8186 bytes, which leaves 6 free in the second 4096-byte
    // page. The 3-byte append below fits there.
    const std::string before = std::string(2 * 4096 - 7, 'a') + "\n";
    writeFileAtomically(file, before);
    appendToFile(file, "{}\n");
    EXPECT_EQ(readTextFile(file), before + "{}\n");

    // The file must be back at 8186 bytes before the filler takes the remaining space.
    writeFileAtomically(file, before);
    vexo::testing::TestMounts::fill(disk / "filler");
    // Far longer than the 6 bytes left in the page, so the append can start but not finish.
    const std::string record = R"({"type":"custom-title","customTitle":"A name long enough to need a page","sessionId":"c1"})" "\n";
    try {
        appendToFile(file, record);
        ADD_FAILURE() << "the append did not fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    }
    // Whatever part of the record reached the last page has been cut off again.
    EXPECT_EQ(readTextFile(file), before);

    try {
        appendToFile(disk / "gone.jsonl", record);
        ADD_FAILURE() << "the append did not fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_FALSE(std::filesystem::exists(disk / "gone.jsonl"));
}

}  // namespace
}  // namespace vexo::base
