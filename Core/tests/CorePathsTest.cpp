// Session names as file names, the socket path bound, and the checks on the runtime folder.

#include "CorePaths.h"

#include "CoreFailure.h"

#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vexo::core {
namespace {

// Pins down how session names become file names, and which folders prepareRuntimeFolder makes,
// tightens or refuses. The first test compares strings only; the second works on real folders in a
// scratch folder, where the folder made first later serves as the target of a link.
TEST(CorePaths, AnySessionNameIsOnePlainFileName) {
    struct Case {
        std::string session;
        std::string stem;
    };
    // Escapes are written per byte, so the two bytes of one accented letter give two escapes. Of
    // the dots only a leading one is escaped, which keeps ".." from naming the parent folder.
    for (const Case& c : {Case{"vexo-dev", "vexo-dev"}, Case{"vexo_1a2b.x", "vexo_1a2b.x"}, Case{"a/b", "a%2Fb"},
                          Case{"..", "%2E."}, Case{".hidden", "%2Ehidden"}, Case{"my build", "my%20build"},
                          Case{"\xc3\xa9", "%C3%A9"}}) {
        SCOPED_TRACE(c.session);
        EXPECT_EQ(sessionFileStem(c.session), c.stem);
    }
    CorePaths paths = CorePaths::at("/run/user/1000/mustr-core", "a/b");
    EXPECT_EQ(paths.socket, "/run/user/1000/mustr-core/a%2Fb.sock");
    EXPECT_EQ(paths.lock, "/run/user/1000/mustr-core/a%2Fb.lock");
    EXPECT_EQ(paths.log, "/run/user/1000/mustr-core/a%2Fb.log");
    // The folder alone is 125 characters, more than the 108 bytes a Unix socket address holds on
    // Linux.
    EXPECT_THROW(CorePaths::at("/tmp/" + std::string(120, 'f'), "s"), CoreFailure);
}

TEST(CorePaths, TheRuntimeFolderIsPrivate) {
    vexo::testing::ScratchFolder scratch;
    const std::filesystem::path& root = scratch.path();

    std::filesystem::path fresh = root / "fresh";
    prepareRuntimeFolder(fresh);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A missing runtime folder in an existing folder is made too; deeper gaps are not filled.
    std::filesystem::path inMissing = root / "missing" / "mustr-core";
    prepareRuntimeFolder(inMissing);
    for (const std::filesystem::path& made : {inMissing, inMissing.parent_path()}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_THROW(prepareRuntimeFolder(root / "gone" / "deeper" / "mustr-core"), CoreFailure);

    std::filesystem::path loose = root / "loose";
    ASSERT_EQ(::mkdir(loose.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask; chmod makes the folder open to everyone for certain,
    // so the 0700 below must come from the call.
    ASSERT_EQ(::chmod(loose.c_str(), 0777), 0);
    prepareRuntimeFolder(loose);
    ASSERT_EQ(::stat(loose.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link is not followed, even to a folder of this user.
    std::filesystem::path link = root / "link";
    std::filesystem::create_directory_symlink(fresh, link);
    // The target was accepted above, so the refusal can only be due to the link.
    EXPECT_THROW(prepareRuntimeFolder(link), CoreFailure);
    std::filesystem::path file = root / "file";
    { std::ofstream(file.native()) << "x"; }
    EXPECT_THROW(prepareRuntimeFolder(file), CoreFailure);
}

}  // namespace
}  // namespace vexo::core
