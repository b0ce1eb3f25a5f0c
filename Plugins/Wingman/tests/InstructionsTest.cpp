// Tests of preparing a Copilot CLI session's instructions folder.

#include "Instructions.h"

#include "Base/FileIO.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vexo::wingman {
namespace {

// Checks the folder that carries a session's instructions: its path, the exact file text, and that
// an unchanged text is not written again. Rewrites are detected by inode number, because replacing
// a file gives the path a new one. Ids that are not UUIDs must be refused before anything is
// created.
constexpr std::string_view sessionID = "0A1B2C3D-0000-4000-8000-00000000000f";

ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

TEST(Instructions, WritesOnlyWhatChanged) {
    testing::ScratchFolder support;
    std::optional<std::filesystem::path> folder = instructionsFolder(support.path(), sessionID, "Be brief.");
    ASSERT_EQ(folder, support / "instructions" / sessionID);
    std::filesystem::path file = *folder / ".github/instructions/vexo.instructions.md";
    EXPECT_EQ(base::readTextFile(file), "---\napplyTo: \"**\"\n---\n\nBe brief.\n");

    ino_t written = inodeOf(file);  // an atomic write replaces the file
    EXPECT_EQ(instructionsFolder(support.path(), sessionID, "Be brief."), folder);
    // The same inode means the second call left the file alone; a change of text alone must still
    // reach the file, as checked next.
    EXPECT_EQ(inodeOf(file), written);
    EXPECT_EQ(instructionsFolder(support.path(), sessionID, "Be kind."), folder);
    EXPECT_EQ(base::readTextFile(file), "---\napplyTo: \"**\"\n---\n\nBe kind.\n");
}

TEST(Instructions, OnlyUuidsNameFolders) {
    testing::ScratchFolder support;
    // The last id is a valid UUID with "/.." added, so the whole text has to be checked.
    for (std::string_view id : {"../../outside", "s1", "", "0a1b2c3d-0000-4000-8000-00000000000f/.."}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(instructionsFolder(support.path(), id, "x"), std::nullopt);
    }
    // The parent folder must not appear either, so a refused id leaves no trace on disk.
    EXPECT_FALSE(std::filesystem::exists(support / "instructions"));
}

}  // namespace
}  // namespace vexo::wingman
