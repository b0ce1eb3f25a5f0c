// The engine home and its derived names, the running-engine probe, the program identity and the
// terminal core's environment.

#include "Wire/EngineHome.h"

#include "Base/Fnv1a.h"

#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace vexo::wire {
namespace {

// Settles an engine's home folder from a variant name and an environment, and checks the socket,
// port, approvals, log and core names that follow from it. The fixture points the two XDG
// variables into a scratch folder, which is declared first because their values are built from it.
// The other tests probe a real Unix socket, identify a real file by its inode and modification
// time, and filter an environment for the terminal core.
class EngineHomeTest : public ::testing::Test {
protected:
    vexo::testing::ScratchFolder folder;
    vexo::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", (folder / "data").string()};
    vexo::testing::ScopedEnvironment stateHome{"XDG_STATE_HOME", (folder / "state").string()};
};

TEST_F(EngineHomeTest, DefaultHomesOfVariants) {
    // An instance without VEXO_HOME is ignored: the home stays the default one and carries no
    // instance name.
    const EngineHome dev = EngineHome::forVariant("dev", {{"VEXO_INSTANCE", "b"}});
    EXPECT_EQ(dev.home, folder / "data/VEXO/dev");
    EXPECT_EQ(dev.instance, std::nullopt);
    EXPECT_EQ(dev.socket(), (folder / "data/VEXO/dev/engine.sock").string());
    EXPECT_EQ(dev.port(), (folder / "data/VEXO/dev/engine.port").string());
    EXPECT_EQ(dev.approvals(), folder / "data/VEXO/dev/devices.json");
    EXPECT_EQ(dev.log(), folder / "state/VEXO/dev-engine.jsonl");
    EXPECT_TRUE(dev.isDefault());
    EXPECT_EQ(dev.core(), "vexo-dev");

    // An empty VEXO_HOME counts as unset. The release variant adds nothing to the folder, the log
    // name or the core name.
    const EngineHome release = EngineHome::forVariant("release", {{"VEXO_HOME", ""}});
    EXPECT_EQ(release.home, folder / "data/VEXO");
    EXPECT_EQ(release.log(), folder / "state/VEXO/engine.jsonl");
    EXPECT_EQ(release.core(), "vexo");

    // The variant is cut to "nightly-exp", which makes a core name of 16 characters.
    EXPECT_EQ(EngineHome::forVariant("nightly-experiment", {}).core(), "vexo-nightly-exp");
}

TEST_F(EngineHomeTest, HomeFromEnvironment) {
    const std::string other = (folder / "elsewhere").string();
    const EngineHome home = EngineHome::forVariant("dev", {{"VEXO_HOME", other + "/"}, {"VEXO_INSTANCE", "b"}});
    EXPECT_EQ(home.instance, "b");
    EXPECT_FALSE(home.isDefault());
    char hex[16];
    // The hash is taken over the path without its trailing slash, and %x pads nothing, so a hash
    // with leading zeros gives a shorter name.
    std::snprintf(hex, sizeof hex, "%x", base::fnv1a32(other));
    EXPECT_EQ(home.core(), std::string("vexo-") + hex);
    EXPECT_EQ(home.log(), folder / "state/VEXO/dev-b-engine.jsonl");
    // Another variant and no instance, yet the same core name: away from the default home only the
    // path decides it.
    EXPECT_EQ(EngineHome::forVariant("release", {{"VEXO_HOME", other}}).core(), home.core());

    // The default folder written another way is still the default home.
    const std::string winding = (folder / "data/VEXO/./x/../dev/").string();
    const EngineHome same = EngineHome::forVariant("dev", {{"VEXO_HOME", winding}});
    EXPECT_TRUE(same.isDefault());
    EXPECT_EQ(same.core(), "vexo-dev");

    const std::string cwd = std::filesystem::current_path().string();
    // A relative home is resolved against the working directory.
    EXPECT_EQ(EngineHome::forVariant("dev", {{"VEXO_HOME", "rel"}}).home, std::filesystem::path(cwd) / "rel");
}

TEST_F(EngineHomeTest, ConnectFindsOnlyAListeningEngine) {
    const std::string path = (folder / "engine.sock").string();
    EXPECT_FALSE(EngineHome::connect(path));

    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes a connection into the backlog, so the probe succeeds without an accept
    // here.
    ASSERT_EQ(::listen(listener, 1), 0);
    auto fd = EngineHome::connect(path);
    ASSERT_TRUE(fd);
    ::close(*fd);
    ::close(listener);
    EXPECT_FALSE(EngineHome::connect(path));  // a stale socket file answers nothing

    // A path one byte too long for a socket address yields no descriptor.
    EXPECT_FALSE(EngineHome::connect(std::string(maxSocketPathLength() + 1, 'a')));
}

TEST_F(EngineHomeTest, BinaryIdentity) {
    const auto file = folder / "program";
    std::ofstream(file) << "x";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The nanoseconds are written without padding: 7 becomes ".7" below, not ".000000007".
    const std::string expected = std::to_string(info.st_ino) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
                                 std::to_string(info.st_mtim.tv_nsec);
    EXPECT_EQ(Binary::identity(file.string()), expected);

    // Only the modification time changes; the access time is left alone and the inode stays, so
    // the first part of the identity must stay too.
    timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(Binary::identity(file.string()), std::to_string(info.st_ino) + "-1700000000.7");
    EXPECT_FALSE(Binary::identity((folder / "missing").string()));
}

TEST(CleanEnvironment, ForMX) {
    // Names beginning with CLAUDE in capitals go, with or without an underscore after it;
    // MY_CLAUDE and Claude_x stay. VEXO_HOME and VEXO_SESSION go, VEXO_INSTANCE stays, and the old
    // MX_SESSION gives way to the core name passed in.
    const base::Environment clean = CleanEnvironment::forMX("vexo-dev", {
                                                                            {"CLAUDE_CONFIG_DIR", "/c"},
                                                                            {"CLAUDECODE", "1"},
                                                                            {"MY_CLAUDE", "kept"},
                                                                            {"Claude_x", "kept"},
                                                                            {"VEXO_HOME", "/h"},
                                                                            {"VEXO_SESSION", "s"},
                                                                            {"VEXO_INSTANCE", "b"},
                                                                            {"MX_SESSION", "old"},
                                                                            {"PATH", "/bin"},
                                                                        });
    EXPECT_EQ(clean, (base::Environment{{"MY_CLAUDE", "kept"},
                                        {"Claude_x", "kept"},
                                        {"VEXO_INSTANCE", "b"},
                                        {"MX_SESSION", "vexo-dev"},
                                        {"PATH", "/bin"}}));
}

}  // namespace
}  // namespace vexo::wire
