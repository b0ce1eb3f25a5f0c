#pragma once

// The web front's server: HTTP and WebSocket on 127.0.0.1, on a thread of its own, so a slow or
// gone browser never holds up the main loop. Every request is checked (FrontAccess) and refused
// with 403 otherwise, logged without its query (the token never reaches a log). It serves the
// shell page of a window ("/" is the main window, "/window/<identifier>" another), the page's
// script and style sheet, and "/ws?window=<identifier>", the WebSocket a page talks over.
//
// Each connection has an outgoing queue bounded in bytes. A connection that falls behind (its
// queue passes the bound) has its queue dropped and drops what is sent to it until it has caught
// up with what was already on its way; then it is reported `behind`, and the page sends it a full
// drawing with sendPage. Binary frames of streaming views go out beside the text, the latest of
// each slot only. Incoming messages and connection events reach the handlers on the main loop.
//
// Made and stopped on the main thread; `send`, `sendPage`, `sendFrame` and `close` from any thread.

#include "Front/FrontAccess.h"

#include "Runtime/MainLoop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::host {

class FrontServer {
public:
    using ConnectionID = std::uint64_t;

    // Called on the main loop.
    struct Handlers {
        std::function<void(ConnectionID, std::string window)> opened;
        std::function<void(ConnectionID, std::string text)> received;
        std::function<void(ConnectionID, std::vector<std::uint8_t> bytes)> receivedBinary;
        // Its queue overflowed and what was on its way has gone out: it needs a full drawing.
        std::function<void(ConnectionID)> behind;
        std::function<void(ConnectionID)> closed;
        std::function<void(const std::string& event, const std::string& message)> log;
    };

    struct Options {
        std::uint16_t port = 0;                          // 0: any free port
        std::size_t queueLimit = std::size_t{8} << 20;   // bytes waiting per connection
        std::size_t messageLimit = std::size_t{64} << 20;  // largest message taken from a page
    };

    // Listens at once; throws std::system_error when it cannot.
    FrontServer(rt::MainLoop& loop, FrontAccess access, Handlers handlers, Options options);
    ~FrontServer();
    FrontServer(const FrontServer&) = delete;
    FrontServer& operator=(const FrontServer&) = delete;

    std::uint16_t port() const;
    // The address to give the person: the main window's page with the token.
    std::string address() const;

    bool send(ConnectionID connection, std::string text);
    // Replaces what waits for the connection with `text` (a full drawing) and takes it off the
    // dropping state.
    bool sendPage(ConnectionID connection, std::string text);
    // A binary frame of `slot` (not 0): it replaces the slot's frame that has not gone out yet,
    // so a connection holds at most one waiting frame per slot.
    bool sendFrame(ConnectionID connection, std::uint64_t slot, std::string bytes);
    void close(ConnectionID connection);
    // Closes every connection and joins the server's thread; later calls do nothing.
    void stop();

    // The shell page of a window, as served.
    static std::string shellPage(const std::string& token);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace vexo::host
