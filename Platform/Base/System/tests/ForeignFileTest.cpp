// Tests of reading files that others named: only regular files, never past a limit.

#include "Base/ForeignFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Base/FileIO.h"
#include "TestSupport/ScratchFolder.h"

namespace vexo::base {
namespace {

namespace fs = std::filesystem;
using vexo::testing::ScratchFolder;

std::string textOf(const ForeignFile& file) { return std::string(file.bytes.begin(), file.bytes.end()); }

TEST(ForeignFile, ReadsRegularFilesUpToTheLimitWithTheirChangeDate) {
    ScratchFolder folder;
    writeFileAtomically(folder / "ten", std::string_view("0123456789"));
    writeFileAtomically(folder / "empty", std::string_view(""));
    fs::create_symlink(folder / "ten", folder / "link");
    const Date written = *parseISO8601("2026-03-01T10:00:00Z");
    fs::last_write_time(folder / "ten", fs::file_time_type::clock::from_sys(written));
    struct Case {
        fs::path path;
        std::size_t limit;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {folder / "ten", 10, "0123456789"},
        {folder / "ten", 9, std::nullopt},
        {folder / "link", 10, "0123456789"},
        {folder / "empty", 10, ""},
        {folder / "missing", 10, std::nullopt},
        {folder.path(), 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
        const std::optional<ForeignFile> file = readForeignFile(c.path, c.limit);
        ASSERT_EQ(file.has_value(), c.text.has_value());
        if (file) {
            EXPECT_EQ(textOf(*file), *c.text);
        }
    }
    EXPECT_EQ(readForeignFile(folder / "ten", 10)->modified, written);
}

TEST(ForeignFile, NeverOpensWhatCouldBlockOrAct) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_symlink(folder / "fifo", folder / "to-fifo");
    // A FIFO without a writer would block an open for reading forever; this test would hang.
    for (const fs::path& path : {folder / "fifo", folder / "to-fifo", fs::path("/dev/zero"), fs::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(readForeignFile(path, 1 << 20));
    }
}

TEST(ForeignFile, TheStatedSizeIsOnlyAHint) {
    // Kernel files state a size of 0 and hold more; the limit holds for what is read.
    const std::optional<ForeignFile> status = readForeignFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_NE(textOf(*status).find("Name:"), std::string::npos);
    EXPECT_FALSE(readForeignFile("/proc/self/status", 16));
}

}  // namespace
}  // namespace vexo::base
