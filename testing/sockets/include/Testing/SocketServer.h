#pragma once

// A WebSocket server a test starts on 127.0.0.1 (a free port), plain or over TLS with a test
// certificate. Every connection's messages are recorded; a handler, when set, answers them. The
// test sends, closes and drops connections by their number. Everything runs on one server thread,
// so handler calls never overlap. Stops and joins its thread when destroyed. Safe from any thread.

#include "Testing/TestCertificates.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testing {

class SocketServer {
public:
    struct Options {
        std::optional<PemPair> tls;  // wss with this certificate; plain ws without
        std::size_t maximumMessageSize = 16 << 20;
    };
    struct Message {
        bool binary = false;
        std::string data;
    };
    // What a handler is told; connections are numbered from 1 in the order they open.
    struct Handler {
        std::function<void(int connection, const std::string& target)> opened;
        std::function<void(int connection, const Message& message)> received;
        std::function<void(int connection)> ended;
    };

    SocketServer();
    explicit SocketServer(Options options);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    unsigned short port() const;
    // "ws://127.0.0.1:<port>" or "wss://..." followed by `path`.
    std::string url(const std::string& path = "/") const;
    // Set before a client connects; called on the server thread.
    void setHandler(Handler handler);

    // How many connections have opened so far, and the targets they asked for.
    int connections() const;
    std::vector<std::string> targets() const;
    // The messages received on a connection so far, in order.
    std::vector<Message> received(int connection) const;
    // Whether the connection has ended (closed by either side or dropped).
    bool ended(int connection) const;
    // The close code and reason the client sent, when it closed.
    std::optional<std::pair<std::uint16_t, std::string>> clientClose(int connection) const;

    void sendText(int connection, std::string text);
    void sendBinary(int connection, std::string bytes);
    // A close frame with this code and reason.
    void close(int connection, std::uint16_t code, std::string reason);
    // Cuts the TCP connection without a close frame.
    void drop(int connection);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vexo::testing
