// The server verbs the engine relies on ("server status --json", "server restart") and the start,
// stop and safety of a session's server, run through the real program.

#include "CoreSession.h"

#include "UniqueFd.h"

#include "TestSupport/ProcessLimits.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

namespace vexo::core::testing {
namespace {

using base::Json;

UniqueFd watchProcess(std::int64_t pid) {
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
}

bool hasExited(const UniqueFd& pidfd, int waitMs = 0) {
    pollfd wait{pidfd.get(), POLLIN, 0};
    return ::poll(&wait, 1, waitMs) == 1;
}

std::int64_t statusPid(const VerbRun& status) {
    Json reply = status.json();
    const Json* pid = reply.find("pid");
    return pid && pid->asInt64() ? *pid->asInt64() : -1;
}

TEST(CoreServerLifecycle, StatusStartRestartAndStop) {
    CoreSession session;
    VerbRun none = session.run({"server", "status", "--json"});
    EXPECT_NE(none.status, 0);
    EXPECT_EQ(none.errorKind(), "not-running") << none.output;
    EXPECT_FALSE(none.errorMessage().empty());

    // The engine reads a verb's output to its end: the server must not keep it open.
    VerbRun started = session.run({"server", "start"});
    ASSERT_EQ(started.status, 0) << started.output;
    EXPECT_FALSE(started.outputHeldOpen);
    VerbRun status = session.run({"server", "status", "--json"});
    ASSERT_EQ(status.status, 0) << status.output;
    std::int64_t pid = statusPid(status);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
    Json reply = status.json();
    const Json* uptime = reply.find("uptime_ms");
    ASSERT_TRUE(uptime && uptime->asInt64());
    EXPECT_GE(*uptime->asInt64(), 0);

    // Only this user can reach the socket.
    struct stat info {};
    ASSERT_EQ(::stat(session.paths().socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(session.paths().folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A restart replaces the process, and the old one has gone by the time the verb returns.
    UniqueFd old = watchProcess(pid);
    ASSERT_TRUE(old);
    VerbRun restart = session.run({"server", "restart"});
    ASSERT_EQ(restart.status, 0) << restart.output;
    EXPECT_FALSE(restart.outputHeldOpen);
    EXPECT_TRUE(hasExited(old));
    std::int64_t newPid = statusPid(session.run({"server", "status", "--json"}));
    EXPECT_GT(newPid, 0);
    EXPECT_NE(newPid, pid);

    UniqueFd current = watchProcess(newPid);
    EXPECT_EQ(session.run({"server", "stop"}).status, 0);
    EXPECT_TRUE(hasExited(current));
    EXPECT_NE(session.run({"server", "status", "--json"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(session.paths().socket));
}

TEST(CoreServerLifecycle, StoppingEndsTheTerminals) {
    CoreSession session;
    session.startServer();
    Json record = session.startTerminal(Json::object({{"argv", Json::array({"/bin/sleep", "30"})}}));
    UniqueFd program = watchProcess(*record.find("pid")->asInt64());
    ASSERT_TRUE(program);
    EXPECT_EQ(session.run({"server", "stop"}).status, 0);
    EXPECT_TRUE(hasExited(program, 5000));
}

TEST(CoreServerLifecycle, OneServerPerSession) {
    CoreSession session;
    session.startServer();
    VerbRun second = session.run({"server", "run"});
    EXPECT_NE(second.status, 0);
    EXPECT_EQ(second.errorKind(), "already-running");
    // A start while one runs is no failure and keeps the running server.
    std::int64_t pid = statusPid(session.run({"server", "status", "--json"}));
    VerbRun again = session.run({"server", "start"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(statusPid(again), pid);
}

TEST(CoreServerLifecycle, TerminalVerbsStartAServerAndOthersDoNot) {
    CoreSession session;
    VerbRun list = session.run({"list"});
    EXPECT_NE(list.status, 0);
    EXPECT_EQ(list.errorKind(), "not-running");
    VerbRun kill = session.run({"kill", "nothing"});
    EXPECT_NE(kill.status, 0);
    EXPECT_EQ(kill.errorKind(), "not-running");

    VerbRun start = session.run({"start", R"({"name":"first","argv":["/bin/sleep","30"]})"});
    ASSERT_EQ(start.status, 0) << start.output;
    EXPECT_EQ(text(start.json(), "name"), "first");
    EXPECT_EQ(text(start.json(), "state"), "live");
    EXPECT_EQ(session.run({"server", "status", "--json"}).status, 0);
}

TEST(CoreServerLifecycle, ArgumentsThatAreNoVerb) {
    CoreSession session;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"frobnicate"}, {"server", "status", "--xml"}, {"kill"}, {"start", "[1]"}}) {
        SCOPED_TRACE(arguments.back());
        VerbRun run = session.run(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errorKind(), "usage");
    }
}

TEST(CoreServerLifecycle, OutOfDescriptorsItRestsAndComesBack) {
    CoreSession session;
    session.startServer();
    // A status request first: the undefined-behaviour checker needs a descriptor the first time it
    // checks a type, so it meets the server's types while it still has some.
    const std::int64_t pid = statusPid(session.run({"server", "status", "--json"}));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(vexo::testing::leaveSpareDescriptors(static_cast<pid_t>(pid), 3));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, session.paths().socket.c_str(), session.paths().socket.native().size());
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 12; ++i) {
        clients.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::connect(clients.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Clients wait in the backlog, and the server does not spin meanwhile.
    std::this_thread::sleep_for(300ms);
    const double before = vexo::testing::processorSeconds(static_cast<pid_t>(pid));
    std::this_thread::sleep_for(2s);
    EXPECT_LT(vexo::testing::processorSeconds(static_cast<pid_t>(pid)) - before, 0.2);

    clients.clear();
    const VerbRun status = session.run({"server", "status", "--json"});
    EXPECT_EQ(status.status, 0) << status.output;
    EXPECT_EQ(statusPid(status), pid);
}

}  // namespace
}  // namespace vexo::core::testing
