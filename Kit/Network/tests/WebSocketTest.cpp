// The WebSocket client against a loopback server: messages both ways in order, text and binary,
// close codes either way, the incoming size limit, dropped links, and wss with the test's own
// authority (a certificate for another host fails).

#include "Kit/WebSocket.h"

#include "Runtime/MainLoop.h"
#include "Runtime/Task.h"
#include "Testing/SocketServer.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <filesystem>

namespace vexo {
namespace {

using namespace std::chrono_literals;
using testing::SocketServer;

constexpr auto patience = std::chrono::milliseconds(60s);

// Waits for a condition another thread makes true: the loop is turned in short slices, since the
// server's thread does not wake it.
bool eventually(rt::MainLoop& loop, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        loop.runUntil(done, 20ms);
    }
    return true;
}

std::string text(const WebSocketMessage& message) { return {message.bytes.begin(), message.bytes.end()}; }

WebSocketMessage receive(rt::MainLoop& loop, WebSocket& socket) {
    return rt::runToCompletionForTesting(loop, socket.receive(), patience);
}

// The description of the failure of the next receive, or "" when one arrived.
std::string failureOfReceive(rt::MainLoop& loop, WebSocket& socket) {
    try {
        receive(loop, socket);
        return "";
    } catch (const WebSocketError& error) {
        return error.what();
    }
}

TEST(WebSocket, MessagesGoBothWaysInOrderAsTextOrBinary) {
    rt::MainLoop loop;
    SocketServer server;
    auto socket = WebSocket::open(loop, URL(server.url("/rooms/7?x=1")));
    for (std::string message : {"one", "two", "three"})
        rt::runToCompletionForTesting(loop, socket->send(message), patience);
    ASSERT_TRUE(eventually(loop, [&] { return server.received(1).size() == 3; }));
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/rooms/7?x=1"});
    std::vector<std::string> got;
    for (const auto& message : server.received(1)) {
        EXPECT_FALSE(message.binary);
        got.push_back(message.data);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));

    server.sendText(1, "{\"t\":\"init\"}");
    server.sendBinary(1, std::string("\0\1{}", 4));
    auto first = receive(loop, *socket);
    EXPECT_FALSE(first.binary);
    EXPECT_EQ(text(first), "{\"t\":\"init\"}");
    auto second = receive(loop, *socket);
    EXPECT_TRUE(second.binary);
    EXPECT_EQ(text(second), std::string("\0\1{}", 4));
}

// The sockets this process holds that a program it starts would inherit.
std::vector<std::string> inheritableSockets() {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!target.starts_with("socket:")) continue;
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) found.push_back(entry.path().filename().string() + " " + target);
    }
    return found;
}

TEST(WebSocket, BothEndsOfAConnectionAreClosedOnExec) {
    rt::MainLoop loop;
    SocketServer server;
    auto socket = WebSocket::open(loop, URL(server.url("/rooms/7")));
    rt::runToCompletionForTesting(loop, socket->send("here"), patience);
    ASSERT_TRUE(eventually(loop, [&] { return server.received(1).size() == 1; }));
    EXPECT_EQ(inheritableSockets(), std::vector<std::string>{});
}

TEST(WebSocket, EachEndingGivesItsCodeAndReasonAndFailsWhatWaits) {
    rt::MainLoop loop;
    SocketServer server;

    // The server closes with a code and reason: the receive fails and both can be read.
    auto closed = WebSocket::open(loop, URL(server.url()));
    ASSERT_TRUE(eventually(loop, [&] { return server.connections() == 1; }));
    server.sendText(1, "last");
    server.close(1, 4001, "gone");
    EXPECT_EQ(text(receive(loop, *closed)), "last");
    EXPECT_NE(failureOfReceive(loop, *closed), "");
    EXPECT_EQ(closed->closeCode(), 4001);
    EXPECT_EQ(closed->closeReason(), "gone");

    // The link breaks without a close frame: a failure, and no code.
    auto dropped = WebSocket::open(loop, URL(server.url()));
    ASSERT_TRUE(eventually(loop, [&] { return server.connections() == 2; }));
    server.drop(2);
    EXPECT_NE(failureOfReceive(loop, *dropped), "");
    EXPECT_EQ(dropped->closeCode(), 0);

    // This side cancels: the server hears the code, the receive waiting here fails at once.
    auto cancelled = WebSocket::open(loop, URL(server.url()));
    ASSERT_TRUE(eventually(loop, [&] { return server.connections() == 3; }));
    rt::runToCompletionForTesting(loop, cancelled->send("hello"), patience);
    ASSERT_TRUE(eventually(loop, [&] { return server.received(3).size() == 1; }));
    bool failed = false;
    auto waiting = [](std::shared_ptr<WebSocket> socket, bool& failed) -> rt::Task<void> {
        try {
            co_await socket->receive();
        } catch (const WebSocketError&) {
            failed = true;
        }
    };
    rt::spawn(loop, waiting(cancelled, failed));
    loop.runUntilIdle();
    cancelled->cancel(1000);
    ASSERT_TRUE(eventually(loop, [&] { return failed; }));
    rt::runToCompletionForTesting(loop, cancelled->finished(), patience);
    EXPECT_TRUE(eventually(loop, [&] { return server.ended(3); }));
    ASSERT_TRUE(server.clientClose(3));
    EXPECT_EQ(server.clientClose(3)->first, 1000);
    EXPECT_THROW(rt::runToCompletionForTesting(loop, cancelled->send("after"), patience), WebSocketError);
}

TEST(WebSocket, AMessageOverTheLimitFailsTheSocketAndOneAtTheLimitArrives) {
    rt::MainLoop loop;
    SocketServer server;
    auto socket = WebSocket::open(loop, URL(server.url()), {.maximumMessageSize = 1 << 20});
    ASSERT_TRUE(eventually(loop, [&] { return server.connections() == 1; }));
    server.sendText(1, std::string(1 << 20, 'a'));
    server.sendText(1, std::string((1 << 20) + 1, 'b'));
    EXPECT_EQ(receive(loop, *socket).bytes.size(), std::size_t{1} << 20);
    EXPECT_NE(failureOfReceive(loop, *socket), "");
}

TEST(WebSocket, SecureSocketsCheckTheAuthorityAndTheHostName) {
    rt::MainLoop loop;
    testing::ScratchFolder scratch;
    testing::TestAuthority authority;
    auto trusted = authority.writeCertificate(scratch.path() / "authority.pem").string();

    SocketServer right({.tls = authority.issue({"localhost", "127.0.0.1"})});
    // The system's authorities do not know the test's.
    auto untrusted = WebSocket::open(loop, URL(right.url()));
    EXPECT_NE(failureOfReceive(loop, *untrusted), "");

    testing::ScopedEnvironment trust("SSL_CERT_FILE", trusted);
    auto socket = WebSocket::open(loop, URL(right.url()));
    rt::runToCompletionForTesting(loop, socket->send("secret ticket"), patience);
    ASSERT_TRUE(eventually(loop, [&] { return right.received(2).size() == 1; }));
    right.sendText(2, "welcome");
    EXPECT_EQ(text(receive(loop, *socket)), "welcome");

    // A certificate the authority signed for another host.
    SocketServer wrong({.tls = authority.issue({"rooms.example"})});
    auto misnamed = WebSocket::open(loop, URL(wrong.url()));
    EXPECT_NE(failureOfReceive(loop, *misnamed), "");
    EXPECT_THROW(rt::runToCompletionForTesting(loop, misnamed->send("secret ticket"), patience), WebSocketError);
    EXPECT_TRUE(wrong.received(1).empty());
}

TEST(WebSocket, OnlySecureAddressesOrThisComputerAreOpened) {
    struct Case {
        const char* url;
        bool sendable;
    };
    for (auto [url, sendable] : std::initializer_list<Case>{
             {"wss://rooms.example/r", true},
             {"wss://127.0.0.1:9/r", true},
             {"ws://127.0.0.1:9/r", true},
             {"ws://localhost/r", true},
             {"ws://[::1]:9/r", true},
             {"ws://rooms.example/r", false},
             {"ws://10.0.0.1/r", false},
             {"http://127.0.0.1/r", false},
             {"https://rooms.example/r", false},
             {"rooms", false},
         })
        EXPECT_EQ(isSendableSocketURL(URL(url)), sendable) << url;

    rt::MainLoop loop;
    auto socket = WebSocket::open(loop, URL("ws://rooms.example/r"));
    EXPECT_NE(failureOfReceive(loop, *socket), "");
    EXPECT_THROW(rt::runToCompletionForTesting(loop, socket->send("ticket"), patience), WebSocketError);
}

// The test server stops with a message still on its way to a connection: everything it made goes
// with it, however the stop falls against the message.
TEST(WebSocket, TheTestServerStopsWithAMessageUnsentAndLeavesNothingBehind) {
    for (int round = 0; round < 20; ++round) {
        testing::SocketServer server;
        server.sendText(1, "late");
        server.close(1, 1000, "late too");
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak report above lists what a stopped server kept";
#endif
}

}  // namespace
}  // namespace vexo
