// A server connection over a socket pair: line framing, the bound on request lines, and the
// bounded queue that turns a reader's lag into one "missed" event.

#include "Server/ServerConnection.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vexo::core {
namespace {

struct Pair {
    UniqueFd server;
    UniqueFd client;
};

Pair socketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

struct Reader {
    std::vector<std::string> lines;
    int dropped = 0;
    bool read(ServerConnection& connection) {
        return connection.readLines([this](std::string_view line) { lines.emplace_back(line); }, [this] { ++dropped; });
    }
};

void sendAll(int fd, std::string_view bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

std::string receiveAll(int fd) {
    std::string all;
    char chunk[65536];
    ssize_t count;
    while ((count = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) all.append(chunk, static_cast<std::size_t>(count));
    return all;
}

TEST(CoreServerConnection, SplitsLinesWhereverTheReadsEnd) {
    Pair pair = socketPair();
    ServerConnection connection(std::move(pair.server), 1);
    Reader reader;
    sendAll(pair.client.get(), "one\ntw");
    EXPECT_TRUE(reader.read(connection));
    sendAll(pair.client.get(), "o\nthree\n\nfour");
    EXPECT_TRUE(reader.read(connection));
    EXPECT_EQ(reader.lines, (std::vector<std::string>{"one", "two", "three", ""}));
    // Nothing to read is no end; a closed peer is.
    EXPECT_TRUE(reader.read(connection));
    pair.client.reset();
    EXPECT_FALSE(reader.read(connection));
    EXPECT_EQ(reader.lines.size(), 4u);
}

TEST(CoreServerConnection, DropsLinesPastTheBoundAndReadsOn) {
    Pair pair = socketPair();
    ServerConnection connection(std::move(pair.server), 1, {.requestLine = 8});
    Reader reader;
    // A long line in one read, one at the bound, and one that spans reads.
    sendAll(pair.client.get(), "123456789\n12345678\n1234567");
    reader.read(connection);
    sendAll(pair.client.get(), "89ab");
    reader.read(connection);
    sendAll(pair.client.get(), "cdef\nnext\n");
    reader.read(connection);
    EXPECT_EQ(reader.lines, (std::vector<std::string>{"12345678", "next"}));
    EXPECT_EQ(reader.dropped, 2);
}

TEST(CoreServerConnection, ALaggingReaderLosesNoticesButNotReplies) {
    Pair pair = socketPair();
    int small = 4096;
    ::setsockopt(pair.server.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ServerConnection connection(std::move(pair.server), 1, {.queuedBytes = 2000});
    std::string notice(300, 'n');

    // Fill the socket, so that the rest waits in the queue, and leave the first waiting line
    // half-written.
    connection.sendReply("reply-1");
    for (int i = 0; i < 200 && connection.flush() && !connection.wantsWrite(); ++i) connection.sendNotice(notice);
    ASSERT_TRUE(connection.wantsWrite());
    connection.sendReply("reply-2");
    int accepted = 0;
    while (connection.sendNotice(notice)) ++accepted;
    EXPECT_LT(accepted, 7);
    connection.sendReply("reply-3");

    // Drain: every reply arrives, whole lines only, and "missed" comes after the last notice kept.
    std::string all;
    while (connection.wantsWrite()) {
        all += receiveAll(pair.client.get());
        ASSERT_TRUE(connection.flush());
    }
    all += receiveAll(pair.client.get());
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(all.substr(start, end - start));
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "reply-1");
    auto position = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    std::string missed = R"({"jsonrpc":"2.0","method":"event","params":{"type":"missed"}})";
    EXPECT_LT(position("reply-2"), position(missed));
    EXPECT_EQ(position(missed) + 1, position("reply-3"));
    EXPECT_EQ(position("reply-3") + 1, static_cast<std::ptrdiff_t>(lines.size()));
    for (const std::string& line : lines) {
        EXPECT_TRUE(line == notice || line.starts_with("reply-") || line == missed) << line.substr(0, 40);
    }
}

}  // namespace
}  // namespace vexo::core
