// The private umask of VEXO's programs, the person's umask for what they start, and closing an older
// run's folders to others without following a link.

#include "Base/PrivateFiles.h"

#include "Base/Process.h"

#include "TestSupport/Forked.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace vexo::base {
namespace {

using vexo::testing::ScratchFolder;

// Checks on real scratch files which permission bits new and existing entries end up with. The
// first test runs in a forked child and answers through its exit status; the second gives a small
// tree known modes, closes it and reads the modes back. Both read modes through one helper, which
// uses lstat so that a link is looked at itself and not followed. The helper gives 0 for a path it
// can't read, a value that no check here expects.
mode_t permissionBits(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

TEST(PrivateFiles, FilesArePrivateAndStartedProgramsGetThePersonsUmask) {
    ScratchFolder scratch;
    // In a copy of the test process: the umask is the whole process's.
    int status = vexo::testing::inForkedChild([&] {
        ::umask(022);
        makeFilesPrivate();
        // A failed gtest check would be recorded only in the child's own memory, so a check throws
        // instead.
        auto require = [](bool holds) {
            if (!holds) throw std::runtime_error("failed");
        };
        require(userUmask() == 022);
        std::ofstream(scratch / "file") << "x";
        std::filesystem::create_directory(scratch / "folder");
        // Streams ask for 0666 and create_directory for 0777; only the bits of the owner are left.
        require(permissionBits(scratch / "file") == 0600 && permissionBits(scratch / "folder") == 0700);
        RunRequest request;
        request.command = ProcessCommand{"/bin/sh", {"-c", "umask; echo y > made"}, scratch.path().string(), std::nullopt};
        RunResult result = runProcess(request);
        require(std::string(result.output.begin(), result.output.end()) == "0022\n");
        // The shell's redirection asks for 0666, and 0666 without 022 is 0644.
        require(permissionBits(scratch / "made") == 0644);
        // Starting the program left this process private.
        std::ofstream(scratch / "after") << "x";
        require(permissionBits(scratch / "after") == 0600);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PrivateFiles, ClosingToOthersTightensEverythingBelowButNoLinkOrItsTarget) {
    ScratchFolder scratch;
    const std::filesystem::path root = scratch / "VEXO";
    std::filesystem::create_directories(root / "Storage" / "deep");
    std::ofstream(root / "Storage" / "threads.json") << "{}";
    std::ofstream(root / "Storage" / "deep" / "run.sh") << "#!/bin/sh\n";
    std::ofstream(scratch / "outside.txt") << "the person's";
    std::filesystem::create_directories(scratch / "elsewhere");
    std::filesystem::create_symlink(scratch / "outside.txt", root / "Storage" / "link.txt");
    std::filesystem::create_directory_symlink(scratch / "elsewhere", root / "elsewhere");
    // Set explicitly, because the umask of the test run would otherwise decide these modes.
    for (const auto& [path, mode] : std::vector<std::pair<std::filesystem::path, mode_t>>{
             {root, 0755}, {root / "Storage", 0775}, {root / "Storage" / "deep", 0755},
             {root / "Storage" / "threads.json", 0644}, {root / "Storage" / "deep" / "run.sh", 0755},
             {scratch / "outside.txt", 0644}, {scratch / "elsewhere", 0755}})
        std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));

    // The root, two folders and two files; neither links nor their targets count.
    EXPECT_EQ(closeToOthers(root), 5u);
    EXPECT_EQ(permissionBits(root), 0700u);
    EXPECT_EQ(permissionBits(root / "Storage"), 0700u);
    EXPECT_EQ(permissionBits(root / "Storage" / "deep"), 0700u);
    EXPECT_EQ(permissionBits(root / "Storage" / "threads.json"), 0600u);
    // The owner's execute bit stays: 0755 becomes 0700, while 0644 becomes 0600.
    EXPECT_EQ(permissionBits(root / "Storage" / "deep" / "run.sh"), 0700u);
    EXPECT_EQ(permissionBits(scratch / "outside.txt"), 0644u);
    EXPECT_EQ(permissionBits(scratch / "elsewhere"), 0755u);
    // The count is of entries changed, so a second pass gives 0.
    EXPECT_EQ(closeToOthers(root), 0u);
    EXPECT_EQ(closeToOthers(scratch / "missing"), 0u);
}

}  // namespace
}  // namespace vexo::base
