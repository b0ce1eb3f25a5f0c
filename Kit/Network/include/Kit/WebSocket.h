#pragma once

// A WebSocket client for plug-ins: open by address with a limit on the size of incoming messages,
// send text, receive text or binary messages, cancel with a close code and reason, and read the
// close code and reason afterwards. Only wss reaches other machines; ws is allowed to loopback
// hosts alone, as plain http is. wss checks the certificate chain against the system's authorities
// (OpenSSL's defaults, which honour SSL_CERT_FILE and SSL_CERT_DIR) and the host name.
//
// The socket works on its own I/O thread and hands everything back on the main loop; its methods
// are called on the main thread. Destroying it stops that thread and joins it.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include "Runtime/Task.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vexo {

struct WebSocketOptions {
    // Incoming messages longer than this fail the socket.
    std::size_t maximumMessageSize = 1 << 20;
};

struct WebSocketMessage {
    bool binary = false;
    Data bytes;
};

// Why a socket could not be opened, send or receive; what() is the description.
class VEXO_EXPORT WebSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~WebSocketError() override;
};

// Whether the socket address may be opened: wss, or ws to a loopback host.
VEXO_EXPORT bool isSendableSocketURL(const URL& url);

class VEXO_EXPORT WebSocket {
public:
    // Starts connecting at once. An address that is not sendable, or not a ws or wss address,
    // makes a socket whose every receive and send fails.
    static std::shared_ptr<WebSocket> open(rt::MainLoop& loop, const URL& url, WebSocketOptions options = {});
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Sends one text message once the socket is open; throws WebSocketError when it cannot.
    rt::Task<void> send(std::string text);
    // The next message, in order; throws WebSocketError once the socket has closed or failed and
    // every message that came before has been received.
    rt::Task<WebSocketMessage> receive();
    // Closes the socket with this code and reason (at most 123 bytes), or drops it when it never
    // opened. Waiting receives and sends fail.
    void cancel(std::uint16_t code, std::string reason = {});
    // Ends once the connection is over: closed by either side or broken. Destroying the socket
    // before then drops the connection at once, without a closing handshake.
    rt::Task<void> finished();

    // The close code and reason the peer sent, or those of `cancel`; 0 and empty until then.
    std::uint16_t closeCode() const;
    const std::string& closeReason() const;

    struct Impl;

private:
    explicit WebSocket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace vexo
