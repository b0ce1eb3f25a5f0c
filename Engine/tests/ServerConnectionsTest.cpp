// Connection handling of the engine: deadlines on the manual clock, the cap on HTTP connections,
// large answers, parser refusals over the socket, start-up on a home, and the core watch.

#include "ServerFixture.h"

#include "Base/Process.h"

#include "EngineStartError.h"

#include "TestSupport/FileInspection.h"
#include "TestSupport/FileTimes.h"
#include "TestSupport/TestMounts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <algorithm>

namespace vexo::engine {
namespace {

using namespace std::chrono_literals;
using vexo::testing::fileContents;
using wire::JSON;

// A port nobody listens on right now.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

using ServerConnections = ServerFixture;

TEST_F(ServerConnections, RequestsMustArriveWithinTenSecondsOfTheAccept) {
    auto slow = connectAgent();
    auto dribbling = connectAgent();
    sendAll(*slow, "POST /mcp/s1 HTTP/1.1\r\n");
    pass();
    for (int second = 0; second < 10; ++second) {
        sendAll(*dribbling, "X");  // traffic does not extend the deadline
        pass();
        clock->advance(1s);
        pass();
        EXPECT_FALSE(slow->closed);
    }
    clock->advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return slow->closed && dribbling->closed; }));
    for (const auto& agent : {slow, dribbling}) {
        const Response response = parseResponse(agent->in);
        EXPECT_EQ(response.status, "408 Request Timeout");
        EXPECT_EQ(response.body, wire::RPC::error(JSON(), -32600, "request not complete within 10 seconds").data());
    }
    // Two timeouts within ten seconds are logged once.
    const auto timeouts = logged("mcp.timeout");
    ASSERT_EQ(timeouts.size(), 1u);
}

TEST_F(ServerConnections, RelayedCallsHaveNoDeadline) {
    auto app = helloApp();
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/s1", rpc("tools/call", 1, JSON::object({{"name", "ask"}}))));
    ASSERT_TRUE(nextLine(*app));
    clock->advance(3600s);
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_FALSE(agent->closed);
}

const JSON busyError = wire::RPC::error(JSON(), -32000, "engine busy: 64 requests are open; try again shortly");

TEST_F(ServerConnections, SixtyFifthConnectionEvictsTheOldestStillArriving) {
    std::vector<std::shared_ptr<Peer>> agents;
    for (int i = 0; i < 64; ++i) {
        agents.push_back(connectAgent());
        sendAll(*agents.back(), "POST /mcp/s1 HTTP/1.1\r\n");
        pass();
        clock->advance(1ms);
    }
    const Response served = call(request("POST", "/mcp/s1", rpc("ping", 1)));
    EXPECT_EQ(served.status, "200 OK");
    ASSERT_TRUE(agents.front()->closed);
    const Response evicted = parseResponse(agents.front()->in);  // turned away, and told why
    EXPECT_EQ(evicted.status, "503 Service Unavailable");
    EXPECT_EQ(evicted.body, busyError.data());
    for (std::size_t i = 1; i < agents.size(); ++i) EXPECT_FALSE(agents[i]->closed) << i;
    const auto busy = logged("mcp.busy");
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(*busy[0]["connections"], JSON(65));
}

TEST_F(ServerConnections, SixtyFifthConnectionIsTurnedAwayWhenAllAreTaken) {
    auto app = helloApp();
    std::vector<std::shared_ptr<Peer>> agents;
    for (int i = 0; i < 64; ++i) {
        agents.push_back(connectAgent());
        sendAll(*agents.back(), request("POST", "/mcp/s1", rpc("ping", i)));
        ASSERT_TRUE(nextLine(*app));
    }
    const Response refused = call(request("POST", "/mcp/s1", rpc("ping", 99)));
    EXPECT_EQ(refused.status, "503 Service Unavailable");
    EXPECT_EQ(refused.body, busyError.data());
    for (const auto& agent : agents) EXPECT_FALSE(agent->closed);
}

TEST_F(ServerConnections, RequestsWaitingInTheirSocketsAreNeverEvicted) {
    // 30 connections still sending their requests, then 40 whole requests that arrive before the
    // engine accepts any of them: one pass takes the 40, over the cap of 64. The waiting requests
    // are read and answered first, so nobody has to be turned away.
    std::vector<std::shared_ptr<Peer>> arriving;
    for (int i = 0; i < 30; ++i) {
        arriving.push_back(connectAgent());
        sendAll(*arriving.back(), "POST /mcp/s1 HTTP/1.1\r\n");
        pass();
    }
    std::vector<std::shared_ptr<Peer>> whole;
    for (int i = 0; i < 40; ++i) {
        whole.push_back(connectAgent());
        sendAll(*whole.back(), request("POST", "/mcp/s1", rpc("ping", i)));
    }
    ASSERT_TRUE(pumpUntil([&] { return std::all_of(whole.begin(), whole.end(), [](const auto& a) { return a->closed; }); }));
    for (int i = 0; i < 40; ++i) {
        const Response response = parseResponse(whole[i]->in);
        EXPECT_EQ(response.status, "200 OK") << i;
        EXPECT_EQ(*response.json()["id"], JSON(i));
    }
    for (const auto& agent : arriving) EXPECT_FALSE(agent->closed);
    EXPECT_TRUE(logged("mcp.busy").empty());
}

TEST_F(ServerConnections, LargeAnswerIsDeliveredWhole) {
    auto app = helloApp();
    auto agent = connectAgent();
    sendAll(*agent, request("POST", "/mcp/s1", rpc("tools/call", 1, JSON::object({{"name", "read_page"}}))));
    ASSERT_TRUE(nextLine(*app));
    const std::string big = "\"" + std::string(3 * 1024 * 1024, 'z') + "\"";
    sendLine(*app, JSON::object({{"op", "mcp-reply"}, {"id", 1}, {"body", big}}));
    ASSERT_TRUE(pumpUntil([&] { return agent->closed; }, 2000));
    EXPECT_EQ(parseResponse(agent->in).body, big);
}

TEST_F(ServerConnections, ParserRefusalsOverTheSocket) {
    struct Case {
        std::string raw;
        std::string status;
        std::string reason;
    };
    for (const Case& c : {
             Case{"POST /mcp/s1 HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n", "413 Content Too Large", "body over 4 MiB"},
             Case{"POST /mcp/s1 HTTP/1.1\r\nX: " + std::string(70000, 'h') + "\r\n\r\n",
                  "431 Request Header Fields Too Large", "header block over 64 KiB"},
             Case{"BROKEN\r\n\r\n", "400 Bad Request", "request line needs a method and a path"},
             Case{"POST /mcp/s1 HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "400 Bad Request",
                  "Content-Length given twice with different values"},
             Case{"POST /mcp/s1 HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400 Bad Request",
                  "Content-Length is not a number"},
         }) {
        SCOPED_TRACE(c.status + ": " + c.reason);
        const Response response = call(c.raw);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.headers.at("content-type"), "application/json");
        EXPECT_EQ(response.body, wire::RPC::error(JSON(), -32600, c.reason).data());
    }
    // At most once per ten seconds for each status; the next line counts what was left out.
    const auto invalid = logged("mcp.invalid");
    ASSERT_EQ(invalid.size(), 3u);
    EXPECT_EQ(*invalid[0]["status"], JSON("413 Content Too Large"));
    EXPECT_EQ(*invalid[1]["status"], JSON("431 Request Header Fields Too Large"));
    EXPECT_EQ(*invalid[2]["status"], JSON("400 Bad Request"));
    clock->advance(10s + 1ms);
    call("BROKEN\r\n\r\n");
    ASSERT_EQ(logged("mcp.invalid").size(), 4u);
    EXPECT_EQ(*logged("mcp.invalid")[3]["suppressed"], JSON(2));

    // A body of exactly the limit is read and answered.
    std::string body = rpc("ping", 1);
    body += std::string(4194304 - body.size(), ' ');
    EXPECT_EQ(post(body).status, "200 OK");
}

TEST_F(ServerConnections, ARefusedBodyIsAnsweredWholeAndClosedOnlyOnceTheClientHasSentIt) {
    auto agent = connectAgent();
    const std::string body(5'000'000, 'x');
    // Everything is taken in while the answer already waits: no reset cuts the sending short.
    sendAll(*agent, "POST /mcp/s1 HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n" + body);
    ASSERT_TRUE(pumpUntil([&] { return agent->closed; }));
    const Response response = parseResponse(agent->in);
    EXPECT_EQ(response.status, "413 Content Too Large");
    EXPECT_EQ(response.body, wire::RPC::error(JSON(), -32600, "body over 4 MiB").data());
    EXPECT_EQ(server->liveHTTPConnections(), 1u) << "still reading what the client sends";
    ::shutdown(agent->fd, SHUT_WR);
    EXPECT_TRUE(pumpUntil([&] { return server->liveHTTPConnections() == 0; }));

    // A client that keeps its side open is closed at the answer's deadline.
    auto lingering = connectAgent();
    sendAll(*lingering, "POST /mcp/s1 HTTP/1.1\r\nContent-Length: 5000000\r\n\r\nxx");
    ASSERT_TRUE(pumpUntil([&] { return lingering->closed; }));
    pass();
    EXPECT_EQ(server->liveHTTPConnections(), 1u);
    clock->advance(Server::httpDeadline + 1ms);
    EXPECT_TRUE(pumpUntil([&] { return server->liveHTTPConnections() == 0; }));
}

TEST_F(ServerConnections, StartUpOnTheHome) {
    struct stat info {};
    ASSERT_EQ(::stat(home().home.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(home().socket().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fileContents(home().port()), std::to_string(server->httpPort()) + "\n");
    ASSERT_EQ(::stat(home().port().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto starts = logged("engine.start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(*starts[0]["socket"], JSON(home().socket()));
    EXPECT_EQ(*starts[0]["mcp_port"], JSON(server->httpPort()));
    EXPECT_EQ(*starts[0]["reused_port"], JSON(false));
    EXPECT_EQ(*starts[0]["core"], JSON("vexo-test"));

    // A second engine on the same home while the first answers: nothing, nothing touched.
    const std::string port = fileContents(home().port());
    EXPECT_FALSE(Server::init(options()));
    EXPECT_EQ(fileContents(home().port()), port);
    EXPECT_TRUE(wire::EngineHome::connect(home().socket()).has_value());
    EXPECT_EQ(logged("engine.start").size(), 1u);

    // The stored port is taken again after a restart, written with blanks around it.
    const std::uint16_t previous = server->httpPort();
    server.reset();
    std::ofstream(home().port()) << "  " << previous << " \r\n\n";
    start();
    EXPECT_EQ(server->httpPort(), previous);
    EXPECT_EQ(*logged("engine.start").back()["reused_port"], JSON(true));
}

TEST_F(ServerConnections, StoredPortThatCannotBeUsed) {
    for (std::string text : {std::string("letters"), std::string("70000"), std::string(""), std::string("-1")}) {
        SCOPED_TRACE(text);
        server.reset();
        std::ofstream(home().port()) << text;
        start();
        EXPECT_NE(server->httpPort(), 0);
        EXPECT_EQ(fileContents(home().port()), std::to_string(server->httpPort()) + "\n");
    }
    // A port that another program holds: a fresh one.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&address), &length);
    server.reset();
    std::ofstream(home().port()) << ntohs(address.sin_port);
    start();
    EXPECT_NE(server->httpPort(), ntohs(address.sin_port));
    EXPECT_EQ(*logged("engine.start").back()["reused_port"], JSON(false));
    ::close(other);
    EXPECT_NE(freePort(), 0);
}

TEST_F(ServerConnections, StaleSocketIsReplaced) {
    server.reset();  // leaves engine.sock behind, with nobody listening
    ASSERT_TRUE(std::filesystem::exists(home().socket()));
    start();
    auto app = helloApp();
    EXPECT_FALSE(app->closed);
}

TEST_F(ServerConnections, HomeLockKeepsASecondEngineOut) {
    server.reset();
    std::filesystem::remove(home().socket());
    // Another engine holds the lock but has not bound its socket yet.
    const int held = ::open((home().home / "engine.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(Server::init(options()));
    EXPECT_FALSE(std::filesystem::exists(home().socket()));
    ::close(held);
    start();
}

TEST_F(ServerConnections, SocketPathTooLongIsRefusedNotCut) {
    server.reset();
    auto options = this->options();
    options.home.home = folder / std::string(120, 'h');
    EXPECT_THROW(Server::init(options), EngineStartError);
    const auto failures = logged("engine.bind.failed");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(*failures[0]["socket"], JSON(options.home.socket()));
    EXPECT_EQ(*failures[0]["errno"], JSON(ENAMETOOLONG));
}

// The engine holds the home's lock: what a killed engine left half written is its to remove.
TEST_F(ServerConnections, StartRemovesTemporaryFilesLeftInItsHome) {
    server.reset();
    const std::filesystem::path left = home().home / ".engine.port.0123456789ab.tmp";
    std::ofstream(left) << "51234\n";
    ASSERT_TRUE(vexo::testing::setModified(left, clock->wallNow() - 1h));
    start();
    EXPECT_FALSE(std::filesystem::exists(left));
}

// A port file that cannot be written would go on naming the last start's port, which another
// program may hold by now: the engine does not start, and the file goes.
TEST_F(ServerConnections, AFullHomeStopsTheStartAndTakesTheOldPortFileAway) {
    server.reset();
    vexo::testing::TestMounts mounts;
    auto options = this->options();
    options.home.home = folder / "disk";
    if (auto why = mounts.small(options.home.home, 64 * 1024)) GTEST_SKIP() << *why;
    // The stored port is held by another program, so the engine would bind another one.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&address), &length);
    std::ofstream(options.home.port()) << ntohs(address.sin_port) << "\n";
    vexo::testing::TestMounts::fill(options.home.home / "filler");

    try {
        Server::init(options);
        ADD_FAILURE() << "started without a port file naming its port";
    } catch (const EngineStartError& error) {
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(options.home.port()));
    EXPECT_FALSE(std::filesystem::exists(options.home.socket()));
    EXPECT_FALSE(wire::EngineHome::connect(options.home.socket()).has_value());
    EXPECT_EQ(logged("engine.port.write.failed").size(), 1u);
    ::close(other);
}

TEST_F(ServerConnections, AReadOnlyHomeStopsTheStart) {
    server.reset();
    vexo::testing::TestMounts mounts;
    auto options = this->options();
    options.home.home = folder / "readonly";
    std::filesystem::create_directories(options.home.home);
    if (auto why = mounts.readOnly(options.home.home)) GTEST_SKIP() << *why;
    try {
        Server::init(options);
        ADD_FAILURE() << "started in a read-only home";
    } catch (const EngineStartError& error) {
        EXPECT_NE(std::string(error.what()).find("Read-only file system"), std::string::npos) << error.what();
    }
}

TEST_F(ServerConnections, ControlConnectionsFromOtherUsersAreClosed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Let the other user reach the socket at all.
    ::chmod(folder.path().c_str(), 0711);
    ::chmod(home().home.c_str(), 0711);
    ::chmod(home().socket().c_str(), 0666);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = home().socket();
    std::memcpy(address.sun_path, path.data(), path.size());
    static constexpr char hello[] = "{\"op\":\"hello\"}\n";
    const pid_t child = ::fork();
    if (child == 0) {  // only system calls from here on: the parent has other threads
        if (::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        if (::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) < 0) ::_exit(errno == EPIPE ? 0 : 5);
        char byte;
        ::_exit(::read(fd, &byte, 1) > 0 ? 6 : 0);  // closed (or reset) without a reply
    }
    int status = 0;
    ASSERT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(logged("app.hello").empty());
}

TEST_F(ServerConnections, CoreProcessIsWatched) {
    // The stand-in core processes start while no server runs: a child that is still between its
    // exec and the closing of inherited descriptors would hold the listener open for a moment.
    server.reset();
    auto first = base::spawnProcess({.executable = "/bin/sleep", .arguments = {"60"}});
    auto second = base::spawnProcess({.executable = "/bin/sleep", .arguments = {"60"}});
    core->answers = {first.pid(), first.pid(), second.pid()};
    start();                       // watches the first core
    auto app = helloApp();         // same process id again: nothing new
    ASSERT_EQ(logged("core.watch").size(), 1u);
    EXPECT_EQ(*logged("core.watch")[0]["core_pid"], JSON(first.pid()));

    first.terminate(0ms);
    ASSERT_TRUE(pumpUntil([&] { return logged("core.watch").size() == 2; }));
    const auto exits = logged("core.exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(*exits[0]["core_pid"], JSON(first.pid()));
    EXPECT_EQ(*logged("core.watch")[1]["core_pid"], JSON(second.pid()));
    second.terminate(0ms);
}

}  // namespace
}  // namespace vexo::engine
