// The real VEXOEngine executable on a temporary home: one engine per home, curl against its
// routes, and a clean stop on SIGTERM.

#include "Wire/EngineHome.h"
#include "Wire/JSON.h"

#include "Base/AgentKeys.h"
#include "Base/Process.h"
#include "Base/UniqueFd.h"

#include "TestSupport/BuildFolders.h"
#include "TestSupport/FileInspection.h"
#include "TestSupport/ProcessLimits.h"
#include "TestSupport/ScratchFolder.h"
#include "TestSupport/TestMounts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
// How long a wait lasts before the test gives up: no loaded machine comes near it.
constexpr auto kGiveUp = 60s;
using vexo::testing::fileContents;
using wire::JSON;

// Runs the built engine as a child process in a scratch folder of its own for each test and judges
// it from outside: by exit status, standard error, the answers curl gets and the files left
// behind. Every test builds on command(), which points the engine's home, state and data into that
// folder. Tests that talk to a running engine first wait for its start record or its port file,
// then read the port from that file and build their URLs from it. logged() reads the engine's own
// log back, so it serves both as evidence and as the sign that something has happened inside the
// engine.
class EngineProcess : public ::testing::Test {
protected:
    // Starts from the inherited environment and replaces the three folder variables, so home, log
    // and data fall inside the scratch folder. A test that needs further variables sets them on
    // the returned copy before spawning, because a running process does not see later changes.
    base::ProcessCommand command() const {
        base::Environment environment = base::inheritedEnvironment();
        environment["VEXO_HOME"] = (folder / "home").string();
        environment["XDG_STATE_HOME"] = (folder / "state").string();
        environment["XDG_DATA_HOME"] = (folder / "data").string();
        return {.executable = (vexo::testing::outputFolder() / "VEXOEngine").string(), .environment = environment};
    }

    std::string socket() const { return (folder / "home/engine.sock").string(); }

    // Starts the engine and waits until it has logged its start (its listeners, port file and
    // signal handling are set up by then).
    base::ChildProcess startEngine() { return startEngine(command()); }
    // Tries up to 1000 times, with a 10 ms poll of the pidfd as the pause, so it gives up after
    // about ten seconds plus the time spent reading the log. A pidfd turns readable when its
    // process ends, so an engine that dies early breaks the loop at once. ADD_FAILURE does not
    // stop the test, which is why the child is returned even then.
    base::ChildProcess startEngine(const base::ProcessCommand& command) {
        base::ChildProcess engine = base::spawnProcess(command);
        for (int i = 0; i < 1000; ++i) {
            if (!logged("engine.start").empty()) return engine;
            pollfd exited{engine.pidfd(), POLLIN, 0};
            if (::poll(&exited, 1, 10) > 0) break;
        }
        ADD_FAILURE() << "the engine did not start";
        return engine;
    }

    // Reads the whole log again on each call. A missing file gives no records, and reading stops
    // at the first line that does not end in a brace, as the engine may be halfway through writing
    // it; a later call sees it complete. The path is the one for a run without an instance name.
    std::vector<JSON> logged(std::string_view event) const {
        std::ifstream in(folder / "state/VEXO/dev-engine.jsonl");
        std::vector<JSON> records;
        std::string line;
        while (std::getline(in, line) && line.ends_with("}")) {
            JSON record = JSON::decode(line);
            if (*record["event"] == JSON(std::string(event))) records.push_back(std::move(record));
        }
        return records;
    }

    // Puts the common options in front of the caller's. With -i the status line and headers come
    // before the body, so tests can match the status with starts_with and the body with ends_with.
    // --noproxy keeps a proxy set in the environment out of the way, and curl's own limit of 10 s
    // runs out before the 20 s given to the process.
    std::string curl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-s", "-i", "--noproxy", "*", "-m", "10"});
        const auto result = base::runProcess({.command = {.executable = "/usr/bin/curl", .arguments = arguments},
                                              .timeout = 20s});
        // curl ends with 0 for any complete HTTP answer, a 401 or 404 included, since -f is not
        // given. Another status means that the exchange itself failed.
        EXPECT_EQ(result.status, 0) << result.errorText();
        return result.outputText();
    }

    // curl's arguments that send the session's key, as VEXO's agents do.
    std::vector<std::string> keyed(const std::string& session) const {
        // The option and its value are separate elements in this order;
        // ForeignCallersAreTurnedAway picks them out by index.
        return {"-H", "Authorization: Bearer " + base::AgentKeys(base::AgentKeys::fileIn(folder / "home")).keyFor(session)};
    }
    std::vector<std::string> keyed(const std::string& session, std::vector<std::string> arguments) const {
        std::vector<std::string> all = keyed(session);
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    // In /tmp: the engine's unix socket lies in it.
    vexo::testing::ScratchFolder folder{vexo::testing::ScratchPlace::sockets};
};

// What scripts read instead of deriving the names again.
TEST_F(EngineProcess, PathsTellsTheHomeTheLogAndTheCoreSession) {
    base::ProcessCommand paths = command();
    paths.arguments = {"--paths"};
    paths.environment->emplace("VEXO_INSTANCE", "seven");
    const base::RunResult printed = base::runProcess({.command = paths, .timeout = 20s});
    EXPECT_EQ(printed.status, 0);
    const wire::EngineHome home{folder / "home", "dev", "seven"};
    // The instance name goes between "dev" and "engine"; without one the file is dev-engine.jsonl,
    // as logged() expects.
    const std::filesystem::path log = folder / "state/VEXO/dev-seven-engine.jsonl";
    EXPECT_EQ(printed.outputText(),
              "home " + home.home.string() + "\nlog " + log.string() + "\ncore " + home.core() + "\n");
    EXPECT_TRUE(home.core().starts_with("vexo-"));
    // Asking for the paths must leave no trace: the home is named in the output but not created.
    EXPECT_FALSE(std::filesystem::exists(folder / "home"));
}

// Leaving quietly means status 0 with the first engine's socket, port file and log untouched, so a
// caller may start an engine without checking whether one already runs.
TEST_F(EngineProcess, SecondEngineOnTheSameHomeLeavesQuietly) {
    base::ChildProcess first = startEngine();
    struct stat before {};
    ASSERT_EQ(::stat(socket().c_str(), &before), 0);
    const std::string port = fileContents(folder / "home/engine.port");

    base::ChildProcess second = base::spawnProcess(command());
    const auto status = second.waitFor(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);

    struct stat after {};
    ASSERT_EQ(::stat(socket().c_str(), &after), 0);
    // Removing the socket and binding it again would normally give the path another inode, even
    // though a socket would still be there.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fileContents(folder / "home/engine.port"), port);
    // Both engines have the same log path, so a start logged by the second would be counted here.
    EXPECT_EQ(logged("engine.start").size(), 1u);
    // No exit status to collect yet means the first engine is still running.
    EXPECT_FALSE(first.tryWait());
    first.terminate(5s);
}

// Not the quiet leave of a second engine: a home that cannot hold one is a failure with a reason.
TEST_F(EngineProcess, AReadOnlyHomeEndsItWithAFailingStatusAndItsReason) {
    vexo::testing::TestMounts mounts;
    // The folder has to exist before it can be made read-only, and the engine could not create it
    // afterwards.
    std::filesystem::create_directories(folder / "home");
    // Where the mount cannot be made, the test is skipped with the reason rather than failed.
    if (auto why = mounts.readOnly(folder / "home")) GTEST_SKIP() << *why;
    const auto result = base::runProcess({.command = command(), .timeout = 20s});
    EXPECT_EQ(result.status, 1);
    // The whole text is compared, which also fixes the lock file as the first thing the engine
    // fails to open in its home.
    EXPECT_EQ(result.errorText(), "VEXOEngine: cannot start in " + (folder / "home").string() + ": Cannot open " +
                                      (folder / "home/engine.lock").string() + ": Read-only file system\n");
}

// A full home cannot hold the port file: the engine ends with its reason rather than listen on a
// port no file names.
TEST_F(EngineProcess, AFullHomeEndsItWithAFailingStatusAndItsReason) {
    vexo::testing::TestMounts mounts;
    if (auto why = mounts.small(folder / "home", 64 * 1024)) GTEST_SKIP() << *why;
    vexo::testing::TestMounts::fill(folder / "home" / "filler");
    const auto result = base::runProcess({.command = command(), .timeout = 20s});
    EXPECT_EQ(result.status, 1);
    // Only the start of the message and the system's reason are checked; which file ran out of
    // space is left open.
    EXPECT_TRUE(result.errorText().starts_with("VEXOEngine: cannot start in " + (folder / "home").string() + ": "))
        << result.errorText();
    EXPECT_NE(result.errorText().find("No space left on device"), std::string::npos) << result.errorText();
    // Not even an empty port file may stay behind, since its existence is what a waiting caller
    // looks for.
    EXPECT_FALSE(std::filesystem::exists(folder / "home" / "engine.port"));
}

TEST_F(EngineProcess, CurlReachesTheRoutes) {
    base::ChildProcess engine = startEngine();
    std::string port = fileContents(folder / "home/engine.port");
    // One character follows the digits in the port file and must go before the number can stand in
    // a URL. The string is not empty here, because the port file is in place before the start
    // record that startEngine() waits for.
    port.pop_back();
    const std::string base = "http://127.0.0.1:" + port;

    // This first call names the method and the JSON content type explicitly. No initialize request
    // comes before it, so the engine answers a session it has not met.
    const std::string ping = curl(keyed("s1", {"-X", "POST", "-H", "Content-Type: application/json", "-d",
                                               R"({"jsonrpc":"2.0","id":1,"method":"ping"})", base + "/mcp/s1"}));
    EXPECT_TRUE(ping.starts_with("HTTP/1.1 200 OK\r\n")) << ping;
    EXPECT_TRUE(ping.ends_with(R"({"id":1,"jsonrpc":"2.0","result":{}})")) << ping;

    // With -d alone curl sends a POST labelled as form data, so this also shows that the route
    // does not insist on a JSON content type.
    const std::string list = curl(keyed("s1", {"-d", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", base + "/mcp/s1"}));
    EXPECT_NE(list.find(R"("name":"machine_load")"), std::string::npos) << list;

    const std::string load = curl(keyed("s1", {"-d", R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"machine_load"}})",
                                               base + "/mcp/s1"}));
    EXPECT_NE(load.find("Claude Code sessions"), std::string::npos) << load;

    EXPECT_TRUE(curl(keyed("s1", {base + "/load/hook/s1"})).starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(curl(keyed("s1", {"-X", "DELETE", base + "/mcp/s1"})).starts_with("HTTP/1.1 200 OK\r\n"));
    // Sent without a key: an unknown path is answered with 404 rather than 401.
    EXPECT_TRUE(curl({base + "/nowhere"}).starts_with("HTTP/1.1 404 Not Found\r\n"));
    engine.terminate(5s);
}

// Callers other than the session's own agent, as another user or a web page would call: each is
// refused before the engine reads what it asks.
TEST_F(EngineProcess, ForeignCallersAreTurnedAway) {
    base::ChildProcess engine = startEngine();
    struct stat info {};
    ASSERT_EQ(::stat((folder / "home/engine.port").c_str(), &info), 0);
    // The mask keeps only the permission bits: the owner may read and write, group and others may
    // do nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string port = fileContents(folder / "home/engine.port");
    port.pop_back();
    const std::string url = "http://127.0.0.1:" + port + "/mcp/s1";
    // The answer to this call contains "Claude Code sessions", a phrase the loop below searches
    // for to see whether the call was carried out.
    const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"machine_load"}})";
    const std::vector<std::string> own = keyed("s1");
    struct Case {
        std::string name;
        std::vector<std::string> headers;
        std::string status;
    };
    // A missing key gives 401, while a key that does not fit the session or a foreign origin gives
    // 403, even beside the right key. Flipping the lowest bit of the port always names a different
    // one: 40000 becomes 40001 and 40001 becomes 40000. The last case sends the same request with
    // the right key alone, which shows that the refusals come from the headers.
    for (const Case& c : {
             Case{"no key", {}, "401 Unauthorized"},
             Case{"a wrong key", {"-H", "Authorization: Bearer " + std::string(64, 'a')}, "403 Forbidden"},
             Case{"another session's key", keyed("s2"), "403 Forbidden"},
             Case{"a page on another port of this computer",
                  {own[0], own[1], "-H", "Origin: http://localhost:" + std::to_string(std::stoi(port) ^ 1)},
                  "403 Forbidden"},
             Case{"the session's own agent", own, "200 OK"},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.headers;
        // A web page may send text/plain to another origin without a preflight request, so this
        // type does not stop such a call by itself.
        arguments.insert(arguments.end(), {"-H", "Content-Type: text/plain", "-d", call, url});
        const std::string answer = curl(arguments);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status + "\r\n")) << answer;
        // Compares two truths: the load text must be there for 200 and must be absent for every
        // refusal.
        EXPECT_EQ(answer.find("Claude Code sessions") != std::string::npos, c.status == "200 OK") << answer;
    }

    // Another user of this computer reaches the port but can read neither the port file nor a key.
    if (::geteuid() == 0 && std::filesystem::exists("/usr/bin/setpriv")) {
        // Only root can switch to user 65534, so this part runs only for root and where setpriv is
        // installed. The request carries no key, and the 401 proves that the port itself can be
        // reached.
        const auto result = base::runProcess(
            {.command = {.executable = "/usr/bin/setpriv",
                         .arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/curl", "-s", "-i",
                                       "--noproxy", "*", "-m", "10", "-d", call, url}},
             .timeout = 20s});
        EXPECT_TRUE(result.outputText().starts_with("HTTP/1.1 401 Unauthorized\r\n")) << result.outputText();
        const auto keys = base::runProcess(
            {.command = {.executable = "/usr/bin/setpriv",
                         .arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/cat",
                                       (folder / "home/agent-keys.json").string(), (folder / "home/engine.port").string()}},
             .timeout = 20s});
        // cat also fails when just one of the two files is unreadable, and would still print the
        // other. The empty output is what shows that neither could be read.
        EXPECT_NE(keys.status, 0);
        EXPECT_EQ(keys.outputText(), "");
    }
    engine.terminate(5s);
}

TEST_F(EngineProcess, OutOfDescriptorsItRestsAndComesBack) {
    base::ChildProcess engine = startEngine();
    std::string port = fileContents(folder / "home/engine.port");
    port.pop_back();
    // The undefined-behaviour checker opens a pipe the first time it checks an object's type,
    // which it cannot do without descriptors: one call beforehand lets it know the types.
    curl(keyed("s1", {"-d", R"({"jsonrpc":"2.0","id":0,"method":"ping"})", "http://127.0.0.1:" + port + "/mcp/s1"}));
    // Four descriptors to spare against the 20 connections below: the engine runs out long before
    // it has accepted them all.
    ASSERT_TRUE(vexo::testing::leaveSpareDescriptors(engine.pid(), 4));

    // Agents that hold their connections open, more than the engine has descriptors for.
    std::vector<int> agents;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 20; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The kernel completes a connection into the listening socket's backlog, so this succeeds
        // even when the engine can no longer accept.
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        agents.push_back(fd);
    }
    for (const auto givenUp = std::chrono::steady_clock::now() + kGiveUp;
         logged("engine.accept.exhausted").empty() && std::chrono::steady_clock::now() < givenUp;)
        std::this_thread::sleep_for(10ms);
    // One record for the whole shortage, not one for each failed attempt.
    ASSERT_EQ(logged("engine.accept.exhausted").size(), 1u);

    // Connections still wait in the backlog, and the engine does not spin meanwhile.
    const double before = vexo::testing::processorSeconds(engine.pid());
    std::this_thread::sleep_for(2s);
    // Less than 0.2 s of processor time in 2 s of waiting is under a tenth of one core. A loop
    // that retried accept without pause would use close to the full 2 s.
    EXPECT_LT(vexo::testing::processorSeconds(engine.pid()) - before, 0.2);

    // Closing the clients' ends lets the engine give its descriptors back. The ping that follows
    // has curl's 10 s to get through, so the engine must resume by itself within that time.
    for (int fd : agents) ::close(fd);
    const std::string ping =
        curl(keyed("s1", {"-d", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "http://127.0.0.1:" + port + "/mcp/s1"}));
    EXPECT_TRUE(ping.starts_with("HTTP/1.1 200 OK\r\n")) << ping;
    engine.terminate(5s);
}

TEST_F(EngineProcess, LoadIsReadUnderTheProcRootTheEnvironmentNames) {
    const std::filesystem::path proc = folder / "proc";
    std::filesystem::create_directories(proc / "pressure");
    // The first number becomes "load 20" and the second "10 over 5 minutes" in the answer below.
    std::ofstream(proc / "loadavg") << "20.00 10.00 5.00 1/100 42\n";
    // The four numbered cpu lines are what makes "4 cores"; the first line is the total.
    std::ofstream(proc / "stat") << "cpu 100 0 100 800 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\ncpu2 1 1 1 1\ncpu3 1 1 1 1\n";
    // 8388608 kB are 8 GB and 4194304 kB are 4 GB, so 8 - 4 = 4 GB are in use.
    std::ofstream(proc / "meminfo") << "MemTotal: 8388608 kB\nMemAvailable: 4194304 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n";
    std::ofstream(proc / "pressure/memory") << "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    // The local variable hides the method of the same name in its own initialiser, hence this->.
    base::ProcessCommand command = this->command();
    (*command.environment)["VEXO_ENGINE_PROC"] = proc.string();
    base::ChildProcess engine = startEngine(command);
    std::string port = fileContents(folder / "home/engine.port");
    port.pop_back();
    // No key is sent: /load answers without one, unlike the session routes.
    const std::string load = curl({"http://127.0.0.1:" + port + "/load"});
    EXPECT_NE(load.find("load 20 on 4 cores, 10 over 5 minutes"), std::string::npos) << load;
    EXPECT_NE(load.find("4 of 8 GB in use"), std::string::npos) << load;
    engine.terminate(5s);
}

TEST_F(EngineProcess, LogLimitsComeFromTheEnvironment) {
    base::ProcessCommand command = this->command();
    (*command.environment)["VEXO_ENGINE_LOG_BYTES"] = "400";
    (*command.environment)["VEXO_ENGINE_LOG_KEPT"] = "1";
    // Waits for the port file instead of calling startEngine(), whose start record can move to the
    // ".1" file under so small a limit.
    base::ChildProcess engine = base::spawnProcess(command);
    std::string port;
    for (const auto givenUp = std::chrono::steady_clock::now() + kGiveUp;
         port.empty() && std::chrono::steady_clock::now() < givenUp;) {
        std::this_thread::sleep_for(10ms);
        // A file that exists but is still empty leaves port empty, so the loop goes round again.
        if (std::filesystem::exists(folder / "home/engine.port")) port = fileContents(folder / "home/engine.port");
    }
    ASSERT_FALSE(port.empty());
    port.pop_back();
    // Refusals of different statuses are each logged: with the start, enough to fill the file twice.
    const std::string url = "http://127.0.0.1:" + port + "/mcp/s1";
    curl({"-H", "Host: attacker.test", url});
    // Announces 5000000 bytes but sends one, so the engine has to answer from the header without
    // waiting for the rest.
    curl({"-H", "Content-Length: 5000000", "-d", "x", url});
    curl({"-H", "Content-Length: x", "-d", "x", url});
    // The engine has to end before the files are measured, or it could still write to them or
    // rotate them.
    engine.terminate(5s);
    const auto log = folder / "state/VEXO/dev-engine.jsonl";
    EXPECT_LE(std::filesystem::file_size(log), 400u);
    ASSERT_TRUE(std::filesystem::exists(log.string() + ".1"));
    EXPECT_LE(std::filesystem::file_size(log.string() + ".1"), 400u);
    // One old file is kept, so filling the log a second time must replace ".1" rather than push it
    // on to ".2".
    EXPECT_FALSE(std::filesystem::exists(log.string() + ".2"));
}

TEST_F(EngineProcess, ALogItCannotWriteIsSaidOnceOnStandardError) {
    // A plain file at the state path makes any path below it fail with "Not a directory".
    std::ofstream(folder / "state") << "a file where the logs folder would be";
    const std::filesystem::path errors = folder / "errors.txt";
    base::UniqueFd errorFile(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // Standard error goes to a file that can be read after the engine ends. startEngine() would
    // not do here, as it waits for a log record that cannot come.
    base::ChildProcess engine =
        base::spawnProcess(command(), {.input = base::Stdio::nullDevice(), .output = base::Stdio::nullDevice(),
                                       .error = base::Stdio::descriptor(errorFile.get())});
    std::string port;
    for (const auto givenUp = std::chrono::steady_clock::now() + kGiveUp;
         port.empty() && std::chrono::steady_clock::now() < givenUp;) {
        std::this_thread::sleep_for(10ms);
        if (std::filesystem::exists(folder / "home/engine.port")) port = fileContents(folder / "home/engine.port");
    }
    ASSERT_FALSE(port.empty()) << "it runs without its log";
    port.pop_back();
    curl({"-H", "Host: attacker.test", "http://127.0.0.1:" + port + "/mcp/s1"});  // an event it would log
    engine.terminate(5s);
    // Comparing the whole file proves that the message came once: the refused request above adds
    // no second line.
    EXPECT_EQ(fileContents(errors), "VEXOEngine: can't write the log " + (folder / "state/VEXO/dev-engine.jsonl").string() +
                                        " (Not a directory), so this run keeps no log\n");
}

TEST_F(EngineProcess, TermEndsItCleanly) {
    base::ChildProcess engine = startEngine();
    ASSERT_EQ(::kill(engine.pid(), SIGTERM), 0);
    const auto status = engine.waitFor(20s);
    ASSERT_TRUE(status);
    // 128 + 15 = 143, the status a shell reports for a process ended by SIGTERM.
    EXPECT_EQ(status->code, 128 + SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(socket()));
    // The socket goes but the port file stays, so the file alone does not prove that an engine is
    // running.
    EXPECT_TRUE(std::filesystem::exists(folder / "home/engine.port"));

    const auto signals = logged("engine.signal");
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(*signals[0]["signal"], JSON(SIGTERM));
    // The test calls kill itself, so the sender on record must be this process and, below, the
    // program it runs.
    EXPECT_EQ(*signals[0]["sender"], JSON(::getpid()));
    EXPECT_EQ(*signals[0]["sender_path"], JSON(std::filesystem::read_symlink("/proc/self/exe").string()));
}

}  // namespace
}  // namespace vexo::engine
