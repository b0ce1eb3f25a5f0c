// Starting children whose streams the caller drives, and waiting for, ending and reaping them.
#include "Base/Process.h"

#include "ProcessTestSupport.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <fstream>

namespace vexo::base {
namespace {

using namespace std::chrono_literals;
using testing::processEnds;
using testing::shell;
using vexo::testing::ScratchFolder;

// Starts children and drives their pipes, signals and end by hand through ChildProcess, with /proc
// and kill as outside witnesses. In the first test the order matters: the input is closed before
// the output is read to its end, because tr finishes only when its input does. After close or
// release the object gives -1 for that stream, and a released descriptor is the caller's to close.
// An ExitStatus carries either a code or a signal, and it can still be read after the child is
// reaped.
TEST(ProcessSpawn, PipesCarryInputAndOutputTheCallerDrives) {
    ChildProcess child = spawnProcess(shell("tr a-z A-Z; echo oops >&2; exit 4"),
                                      {.input = Stdio::pipe(), .output = Stdio::pipe(), .error = Stdio::pipe()});
    EXPECT_GT(child.pid(), 0);
    EXPECT_EQ(child.processGroup(), child.pid());
    ASSERT_EQ(::write(child.fd(StdStream::input), "abc", 3), 3);
    child.close(StdStream::input);
    EXPECT_EQ(child.fd(StdStream::input), -1);
    EXPECT_EQ(testing::readToEnd(child.fd(StdStream::output)), "ABC");
    int error = child.release(StdStream::error);
    EXPECT_EQ(child.fd(StdStream::error), -1);
    EXPECT_EQ(testing::readToEnd(error), "oops\n");
    ::close(error);
    EXPECT_EQ(child.wait(), (ExitStatus{.code = 4, .signal = std::nullopt}));
    EXPECT_EQ(child.exitStatus(), (ExitStatus{.code = 4, .signal = std::nullopt}));
    EXPECT_FALSE(child.signal(SIGTERM)) << "a reaped child is never signalled";
}

TEST(ProcessSpawn, WaitingWithoutBlockingAndWithABound) {
    // exec puts sleep in the shell's place under the same pid, so SIGUSR1 reaches it directly and
    // ends it.
    ChildProcess child = spawnProcess(shell("exec sleep 30"));
    EXPECT_EQ(child.tryWait(), std::nullopt);
    EXPECT_EQ(child.waitFor(20ms), std::nullopt);
    EXPECT_TRUE(child.signal(SIGUSR1));
    EXPECT_EQ(child.waitFor(10s), (ExitStatus{.code = std::nullopt, .signal = SIGUSR1}));
}

// Each group has a member that ignores SIGTERM (and reports its pid once it does): it is killed when
// the grace is over, whether the leader died of SIGTERM at once or ignored it too.
TEST(ProcessSpawn, TerminateEndsTheWholeGroup) {
    struct Case {
        std::string script;
        int signal;
    };
    const Case cases[] = {
        {R"(sh -c 'trap "" TERM; echo $$; exec sleep 30' & exec sleep 31)", SIGTERM},
        {"trap '' TERM; sleep 30 & echo $!; wait", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child = spawnProcess(shell(c.script), {.output = Stdio::pipe()});
        // Reading the pid is also the wait for the trap: either the member prints it after setting
        // its own, or sleep inherits the ignored signal from the shell.
        pid_t member = std::stoi(testing::readLine(child.fd(StdStream::output)));
        ExitStatus status = child.terminate(200ms);
        EXPECT_EQ(status.signal, c.signal);
        EXPECT_TRUE(processEnds(member, 2000)) << "the group member survived";
    }
}

TEST(ProcessSpawn, DestroyingARunningChildKillsAndReapsIt) {
    pid_t pid;
    {
        ChildProcess child = spawnProcess(shell("trap '' TERM; exec sleep 30"));
        pid = child.pid();
        ChildProcess moved = std::move(child);
        // The move leaves the source without a process, so only `moved` ends the child at the
        // closing brace.
        EXPECT_EQ(child.pid(), -1);
        EXPECT_EQ(moved.pid(), pid);
    }
    // Signal 0 sends nothing and only looks the pid up. It would succeed for a zombie, so ESRCH
    // proves that the child was reaped too.
    EXPECT_EQ(::kill(pid, 0), -1) << "still there, or left as a zombie";
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessSpawn, NewSessionWithOutputToAGivenDescriptor) {
    ScratchFolder folder;
    auto file = folder.path() / "stat";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ChildProcess child = spawnProcess({.executable = "/bin/cat", .arguments = {"/proc/self/stat"}},
                                      {.output = Stdio::descriptor(fd), .group = ProcessGroup::newSession});
    ::close(fd);
    // Waiting first means that cat has written the whole line before the file is read.
    EXPECT_EQ(child.wait().code, 0);
    std::string line;
    std::getline(std::ifstream(file), line);
    auto fields = testing::statFields(line);
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(std::stoi(fields[2]), child.pid());
    EXPECT_EQ(std::stoi(fields[3]), child.pid());
}

TEST(ProcessSpawn, LaunchErrorThrowsWithTheSystemError) {
    try {
        // A launch failure throws here, where runProcess reports it in its result.
        spawnProcess({.executable = "/nonexistent/program"});
        FAIL() << "expected a SpawnError";
    } catch (const SpawnError& error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
}

}  // namespace
}  // namespace vexo::base
