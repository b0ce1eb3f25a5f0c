// git and ssh never ask on a terminal: under a `vexo` started from a terminal, ssh's question on
// /dev/tty would stop a clone for good. The test runs its second half in a new process that holds
// a pseudo-terminal as its controlling terminal, and a fake ssh there would try to open /dev/tty:
// the guarded runner refuses the ssh transport, so it never starts.

#include "CuebookFixture.h"

#include "TestSupport/GitRepositories.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace cuebook::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* childFlag = "CUEBOOK_TERMINAL_CHILD";

TEST(Terminal, SshUnderATerminalCannotAskThere) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char slave[128];
    ASSERT_EQ(::ptsname_r(master, slave, sizeof slave), 0);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string(childFlag) + "=1");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=TerminalChild.*";
    char* argv[] = {program.data(), filter.data(), nullptr};

    // A session of its own, whose first terminal opened becomes its controlling terminal.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, slave, O_RDWR, 0);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the half on the terminal failed: " << status;
}

class TerminalChild : public CuebookFixture {};

TEST_F(TerminalChild, FakeSshFindsNoTerminal) {
    if (!std::getenv(childFlag)) GTEST_SKIP() << "runs in the process the terminal test starts";
    vexo::testing::GitSandbox sandbox{scratch / "git"};
    const int own = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    ASSERT_GE(own, 0) << "this process has no controlling terminal";
    ::close(own);

    const fs::path mark = scratch / "ssh-tried";
    const fs::path ssh = scratch.file("fake-ssh",
                                      "#!/bin/sh\n"
                                      "if (exec 3<>/dev/tty) 2>/dev/null; then echo opened > '" + mark.string() + "';"
                                      " else echo refused > '" + mark.string() + "'; fi\n"
                                      "echo 'fake ssh: no way in' >&2\nexit 255\n");
    fs::permissions(ssh, fs::perms::owner_all);
    vexo::testing::ScopedEnvironment command{"GIT_SSH_COMMAND", ssh.string()};

    make().clone("ssh://git@example.invalid/team/x.git");
    waitFor([&] { return store->busy.peek().empty(); });
    EXPECT_FALSE(fs::exists(mark)) << vexo::base::readTextFile(mark);
    ASSERT_TRUE(store->error.peek());
    EXPECT_THAT(*store->error.peek(), StartsWith("Couldn't clone ssh://git@example.invalid/team/x.git: "));
    EXPECT_THAT(*store->error.peek(), HasSubstr("not allowed"));
}

}  // namespace
}  // namespace cuebook::testing
