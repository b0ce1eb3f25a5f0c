// The WebSocket client: Boost.Beast over a TCP or TLS stream on the socket's own I/O thread. What
// the thread learns (messages, the end of a send, the socket's failure) is posted to the main loop,
// where the tasks waiting for it go on.

#include "Kit/WebSocket.h"

#include "Kit/HTTP.h"

#include "Runtime/Gate.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

namespace vexo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Defined out of line so that the class's vtable and type information live in the kit, where every
// user of the exception finds the same ones.
WebSocketError::~WebSocketError() = default;

namespace {

// Long enough that a wait for the I/O thread ends only when the thread answers; the loop around
// each wait makes a manual clock's jumps harmless.
constexpr auto socketWaitStep = std::chrono::hours(24);

struct SocketAddress {
    bool secure = false;
    std::string host;  // without brackets
    // Decimal text, as the resolver takes it; 443 or 80 when the URL names no port.
    std::string port;
    std::string target;  // path and query, at least "/"
};

std::optional<SocketAddress> parseSocketAddress(const URL& url) {
    std::string scheme = url.scheme();
    if (scheme != "ws" && scheme != "wss") return std::nullopt;
    SocketAddress address;
    address.secure = scheme == "wss";
    address.host = url.host();
    // The resolver and the certificate check take a bare IPv6 address; handshake() puts the
    // brackets back for the Host header.
    if (address.host.size() >= 2 && address.host.front() == '[' && address.host.back() == ']')
        address.host = address.host.substr(1, address.host.size() - 2);
    if (address.host.empty()) return std::nullopt;
    auto port = url.port();
    address.port = std::to_string(port ? *port : (address.secure ? 443 : 80));
    const std::string& text = url.string();
    auto authority = text.find("://");
    auto slash = text.find_first_of("/?#", authority + 3);
    address.target = slash == std::string::npos ? "/" : text.substr(slash);
    if (auto hash = address.target.find('#'); hash != std::string::npos) address.target.resize(hash);
    if (address.target.empty() || address.target.front() != '/') address.target.insert(0, "/");
    return address;
}

// What the main thread keeps: messages not received yet, the socket's end, and who waits.
struct SocketInbox {
    explicit SocketInbox(rt::MainLoop& loop) : loop(loop) {}

    // Nothing here is locked: the I/O thread does not touch these fields itself but posts its
    // changes to this loop.
    rt::MainLoop& loop;
    std::deque<WebSocketMessage> messages;
    std::optional<std::string> failure;
    bool linkEnded = false;  // the I/O side is done with the connection
    std::uint16_t closeCode = 0;
    std::string closeReason;
    // Shared by sends, receives and finished(). A wake opens all of them, so each waiter must
    // check its own condition again.
    std::vector<std::shared_ptr<rt::Gate>> waiting;

    void wake() {
        // The list is emptied before any gate opens, so a waiter that registers again does not
        // change the list being walked.
        for (auto& gate : std::exchange(waiting, {})) gate->open();
    }
    void fail(std::string reason) {
        // The first reason stays: after cancel(), the error the link reports later does not
        // replace it.
        if (!failure) failure = std::move(reason);
        wake();
    }
};

// One send waiting for the I/O thread. Its gate also opens when the socket fails.
struct SocketSend {
    explicit SocketSend(rt::MainLoop& loop) : done(std::make_shared<rt::Gate>(loop)) {}
    std::shared_ptr<rt::Gate> done;
    // Set only by the write's own answer. An open gate does not prove that the text went out,
    // since wake() opens it too.
    bool finished = false;
    std::optional<std::string> failure;
};

using SocketWritten = std::function<void(beast::error_code)>;

// The I/O thread's side of one socket.
class SocketLink {
public:
    // Lets Impl hold a TLS or a plain session alike. Its calls are posted to the one I/O thread,
    // so a session needs no locks.
    virtual ~SocketLink() = default;
    virtual void start() = 0;
    virtual void write(std::string text, SocketWritten written) = 0;
    virtual void close(std::uint16_t code, std::string reason) = 0;
    // Drops the connection at once, whatever is under way.
    virtual void abort() = 0;
};

// Control runs from start() through connect(), secure() for TLS and handshake(), then into a read
// loop with queued writes beside it; an error on the way leads to failed(). Each pending operation
// holds a shared pointer to the session, which keeps it alive until the handler is done.
template <bool Secure>
class SocketSession : public SocketLink, public std::enable_shared_from_this<SocketSession<Secure>> {
    using Next = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    SocketSession(asio::io_context& io, SocketAddress address, const WebSocketOptions& options, rt::Poster poster,
            std::weak_ptr<SocketInbox> inbox)
        : io_(io), address_(std::move(address)), resolver_(io), poster_(std::move(poster)), inbox_(std::move(inbox)) {
        if constexpr (Secure) {
            // Asio does not verify the peer by default. The mode is set before the stream is made,
            // because an SSL object copies its context's settings when created.
            tls_.set_verify_mode(asio::ssl::verify_peer);
            tls_.set_default_verify_paths();
            ws_.emplace(io, tls_);
        } else {
            ws_.emplace(io);
        }
        // A message of exactly this size still arrives; one byte more fails the read and with it
        // the socket.
        ws_->read_message_max(options.maximumMessageSize);
    }

    void start() override {
        resolver_.async_resolve(address_.host, address_.port,
                                [self = this->shared_from_this()](beast::error_code error, tcp::resolver::results_type found) {
                                    if (error) return self->failed(error);
                                    self->connect(found);
                                });
    }

    void write(std::string text, SocketWritten written) override {
        if (ended_) return written(asio::error::not_connected);
        // Texts may queue up while the link is still connecting; handshake() starts sending them
        // once it is open.
        outgoing_.emplace_back(std::move(text), std::move(written));
        if (open_) writeNext();
    }

    void close(std::uint16_t code, std::string reason) override {
        if (ended_) return;
        if (!open_) {
            // Still connecting: drop whatever is under way.
            ended_ = true;
            beast::error_code ignored;
            // The step under way then completes with an error, and its handler goes through
            // failed(), which answers the queued sends.
            resolver_.cancel();
            beast::get_lowest_layer(*ws_).socket().close(ignored);
            return;
        }
        if (closing_) return;
        // Beast allows one close at a time. The flag also keeps writeNext() from starting another
        // text after the close frame.
        closing_ = true;
        // A close frame holds at most 125 bytes, 2 of them for the code, which leaves 123 for the
        // reason.
        if (reason.size() > 123) reason.resize(123);
        websocket::close_reason why;
        why.code = code;
        why.reason = reason;
        ws_->async_close(why, [self = this->shared_from_this()](beast::error_code) {
            // The read under way ends with the close; nothing more to do here.
            beast::error_code ignored;
            beast::get_lowest_layer(*self->ws_).socket().close(ignored);
        });
    }

    void abort() override {
        // Set first, so that connectTo() does not go on to the next address when its attempt is
        // cut off.
        ended_ = true;
        beast::error_code ignored;
        resolver_.cancel();
        beast::get_lowest_layer(*ws_).socket().close(ignored);
    }

private:
    void connect(const tcp::resolver::results_type& found) {
        // One limit for all addresses and the TLS handshake together, not for each; handshake()
        // lifts it.
        beast::get_lowest_layer(*ws_).expires_after(std::chrono::seconds(30));
        // Kept for the later attempts, which compare their iterator with the end of this list.
        found_ = found;
        connectTo(found_.begin());
    }

    // Each address in turn, on a socket opened close-on-exec (asio's own opening is not).
    void connectTo(tcp::resolver::results_type::const_iterator next) {
        if (next == found_.end()) return failed(asio::error::host_unreachable);
        auto& lowest = beast::get_lowest_layer(*ws_);
        tcp::endpoint endpoint = next->endpoint();
        beast::error_code ignored;
        // After a failed attempt the stream still holds the old socket, and assign() refuses one
        // that is open.
        lowest.socket().close(ignored);
        // The flag is set as the socket is created, so a program started from another thread at
        // that moment cannot inherit it. After assign() the stream owns the descriptor.
        int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return failed(beast::error_code(errno, boost::system::system_category()));
        lowest.socket().assign(endpoint.protocol(), fd);
        lowest.async_connect(endpoint, [self = this->shared_from_this(), next](beast::error_code error) {
            // A cancelled attempt must not move on to the next address, or a closed socket would
            // connect after all.
            if (error == asio::error::operation_aborted || self->ended_) return self->failed(error);
            if (error) return self->connectTo(std::next(next));
            if constexpr (Secure)
                self->secure();
            else
                self->handshake();
        });
    }

    void secure() {
        SSL* ssl = ws_->next_layer().native_handle();
        beast::error_code parsed;
        // Used only to learn whether the host is a literal address; the parsed value is dropped.
        asio::ip::make_address(address_.host, parsed);
        if (!parsed) {
            // An address is matched against the certificate's IP entries. It gets no server name
            // extension, which is meant for DNS names only.
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), address_.host.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl, address_.host.c_str());
            // Checking the chain alone would accept a valid certificate issued for some other
            // host. The name sent above only helps the server choose its certificate.
            SSL_set1_host(ssl, address_.host.c_str());
        }
        ws_->next_layer().async_handshake(asio::ssl::stream_base::client,
                                          [self = this->shared_from_this()](beast::error_code error) {
                                              if (error) return self->failed(error);
                                              self->handshake();
                                          });
    }

    void handshake() {
        // The WebSocket stream has its own timers, and Beast wants the lower stream's timer off
        // while they are in use.
        beast::get_lowest_layer(*ws_).expires_never();
        // For a client these limit the opening and closing handshakes but leave an idle connection
        // alone.
        ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // The colon tells an IPv6 address apart: ::1 with port 9 becomes [::1]:9.
        std::string host = address_.host.find(':') != std::string::npos ? "[" + address_.host + "]" : address_.host;
        ws_->async_handshake(host + ":" + address_.port, address_.target,
                             [self = this->shared_from_this()](beast::error_code error) {
                                 if (error) return self->failed(error);
                                 self->open_ = true;
                                 self->writeNext();
                                 // The read loop also serves control frames: Beast answers pings
                                 // and notices the peer's close only while a read is under way.
                                 self->read();
                             });
    }

    void writeNext() {
        // Beast allows one write at a time, so a text that arrives meanwhile waits in the queue
        // until the handler below comes back here.
        if (writing_ || outgoing_.empty() || closing_) return;
        writing_ = true;
        ws_->text(true);
        ws_->async_write(asio::buffer(outgoing_.front().first),
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             // A failure meanwhile answered the others and left this one in place.
                             self->writing_ = false;
                             auto written = std::move(self->outgoing_.front().second);
                             self->outgoing_.pop_front();
                             written(error);
                             // After an error the remaining texts stay queued for failed() to
                             // answer.
                             if (!error && !self->ended_) self->writeNext();
                         });
    }

    void read() {
        ws_->async_read(buffer_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->failed(error);
            WebSocketMessage message;
            // Describes the message just read, so it is asked before the next read starts.
            message.binary = !self->ws_->got_text();
            auto data = self->buffer_.cdata();
            auto* bytes = static_cast<const std::uint8_t*>(data.data());
            message.bytes.assign(bytes, bytes + data.size());
            // Without this the next message would be appended to the bytes of this one.
            self->buffer_.consume(self->buffer_.size());
            // Posts run in order, which keeps the messages in the order they were read. The weak
            // pointer lets a late one be dropped once the inbox is gone.
            self->poster_.post([inbox = self->inbox_, message = std::move(message)]() mutable {
                if (auto box = inbox.lock()) {
                    box->messages.push_back(std::move(message));
                    box->wake();
                }
            });
            self->read();
        });
    }

    void failed(beast::error_code error) {
        ended_ = true;
        auto waiting = std::exchange(outgoing_, {});
        if (writing_) {
            // The write under way answers for itself when it completes.
            outgoing_.push_back(std::move(waiting.front()));
            waiting.pop_front();
        }
        for (auto& [text, written] : waiting) written(error);
        std::uint16_t code = 0;
        std::string reason;
        // The peer's close frame, if one came. A link that broke without one leaves the code at 0.
        if (open_) {
            code = ws_->reason().code;
            reason = std::string(ws_->reason().reason.c_str());
        }
        std::string description = error.message();
        poster_.post([inbox = inbox_, code, reason, description] {
            auto box = inbox.lock();
            if (!box) return;
            // Recorded even when a failure is already known, because finished() waits for this and
            // not for the failure.
            box->linkEnded = true;
            // The usual path after cancel(): its code and reason stay, and the wake lets
            // finished() end.
            if (box->failure) return box->wake();
            if (code != 0 && box->closeCode == 0) {
                box->closeCode = code;
                box->closeReason = reason;
            }
            box->fail(description);
        });
    }

    asio::io_context& io_;
    SocketAddress address_;
    tcp::resolver resolver_;
    tcp::resolver::results_type found_;
    rt::Poster poster_;
    std::weak_ptr<SocketInbox> inbox_;
    asio::ssl::context tls_{asio::ssl::context::tls_client};
    // Optional because the two kinds of stream take different constructor arguments, so the
    // constructor's body makes it.
    std::optional<websocket::stream<Next>> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::pair<std::string, SocketWritten>> outgoing_;
    // Stays true after the link has ended, which is why write() and close() test ended_ first.
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool ended_ = false;
};

}  // namespace

bool isSendableSocketURL(const URL& url) {
    auto address = parseSocketAddress(url);
    return address && (address->secure || isLoopbackHost(address->host));
}

// Shared by the socket and its running tasks, so a suspended send or receive can still read the
// inbox after the socket is gone.
struct WebSocket::Impl {
    explicit Impl(rt::MainLoop& loop) : inbox(std::make_shared<SocketInbox>(loop)) {}
    ~Impl() { shutdown(); }

    // Drops the connection, stops the I/O thread and fails whoever still waits.
    void shutdown() {
        // False for a refused address and on a second call, so ~WebSocket and ~Impl can both come
        // through here.
        if (thread.joinable()) {
            asio::post(io, [link = link] { link->abort(); });
            work.reset();
            io.stop();
            // After the join no other thread uses the link or the context, so both can be let go.
            thread.join();
        }
        link.reset();
        // With the context stopped, failed() may not get to report the end, and finished() would
        // wait on. It is set before fail(), which wakes the waiters.
        inbox->linkEnded = true;
        inbox->fail("The socket was closed.");
    }

    std::shared_ptr<SocketInbox> inbox;
    // Declared before the work guard and the link, which refer to it, so it is destroyed after
    // them.
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::shared_ptr<SocketLink> link;
    std::thread thread;
};

std::shared_ptr<WebSocket> WebSocket::open(rt::MainLoop& loop, const URL& url, WebSocketOptions options) {
    auto impl = std::make_shared<Impl>(loop);
    auto address = parseSocketAddress(url);
    if (!address || !(address->secure || isLoopbackHost(address->host))) {
        // A refused address still gives a socket: with both fields set, send and receive throw and
        // finished() ends at once.
        impl->inbox->linkEnded = true;
        impl->inbox->fail("Not opened: only wss, or ws to this computer, may be opened (" + url.string() + ").");
        return std::shared_ptr<WebSocket>(new WebSocket(std::move(impl)));
    }
    if (address->secure)
        impl->link = std::make_shared<SocketSession<true>>(impl->io, *address, options, loop.poster(), impl->inbox);
    else
        impl->link = std::make_shared<SocketSession<false>>(impl->io, *address, options, loop.poster(), impl->inbox);
    // Keeps run() from returning when no operation is pending, so a send or cancel posted after
    // the link has ended is still handled.
    impl->work.emplace(impl->io.get_executor());
    asio::post(impl->io, [link = impl->link] { link->start(); });
    // The thread holds a plain reference to the context, which stays valid because shutdown()
    // joins before Impl is destroyed.
    impl->thread = std::thread([&io = impl->io] { io.run(); });
    return std::shared_ptr<WebSocket>(new WebSocket(std::move(impl)));
}

// Called outright, since a waiting task may hold Impl and put off its destructor; failing the
// inbox is what makes that task end.
WebSocket::~WebSocket() { impl_->shutdown(); }

namespace {

// Free functions that take Impl by value, so the coroutine's frame owns a share. A member
// coroutine would keep only a pointer to the socket.
rt::Task<void> sendThrough(std::shared_ptr<WebSocket::Impl> impl, std::string text);
rt::Task<WebSocketMessage> receiveThrough(std::shared_ptr<WebSocket::Impl> impl);
rt::Task<void> finishedThrough(std::shared_ptr<WebSocket::Impl> impl);

}  // namespace

rt::Task<void> WebSocket::finished() { return finishedThrough(impl_); }

rt::Task<void> WebSocket::send(std::string text) { return sendThrough(impl_, std::move(text)); }

rt::Task<WebSocketMessage> WebSocket::receive() { return receiveThrough(impl_); }

void WebSocket::cancel(std::uint16_t code, std::string reason) {
    SocketInbox& inbox = *impl_->inbox;
    // A code the peer already sent, or a socket that already failed, keeps what it has.
    if (inbox.closeCode == 0 && !inbox.failure) {
        inbox.closeCode = code;
        inbox.closeReason = reason;
    }
    if (impl_->link) asio::post(impl_->io, [link = impl_->link, code, reason] { link->close(code, reason); });
    // Waiting sends and receives fail at once, while linkEnded stays unset until the link reports
    // its end, so finished() still waits for the closing handshake.
    inbox.fail("The socket was cancelled.");
}

std::uint16_t WebSocket::closeCode() const { return impl_->inbox->closeCode; }

const std::string& WebSocket::closeReason() const { return impl_->inbox->closeReason; }

namespace {

rt::Task<void> sendThrough(std::shared_ptr<WebSocket::Impl> impl, std::string text) {
    // Also guards the link used below: it is null only for a refused address or after shutdown,
    // and both record a failure.
    if (impl->inbox->failure) throw WebSocketError(*impl->inbox->failure);
    auto sending = std::make_shared<SocketSend>(impl->inbox->loop);
    // The callback must not keep the send alive: if the task is gone by then, the result is
    // dropped.
    std::weak_ptr<SocketSend> weak = sending;
    rt::Poster poster = impl->inbox->loop.poster();
    asio::post(impl->io, [link = impl->link, text = std::move(text), weak, poster]() mutable {
        link->write(std::move(text), [weak, poster](beast::error_code error) {
            std::optional<std::string> failure;
            if (error) failure = error.message();
            poster.post([weak, failure] {
                if (auto waiting = weak.lock()) {
                    waiting->finished = true;
                    waiting->failure = failure;
                    waiting->done->open();
                }
            });
        });
    });
    impl->inbox->waiting.push_back(sending->done);
    // Tested before the failure, so a text that was written counts as sent even if the socket
    // failed right after.
    while (!sending->finished) {
        if (impl->inbox->failure) throw WebSocketError(*impl->inbox->failure);
        if (sending->done->isOpen()) {
            // Woken by a message that came in meanwhile, not by the write: wait on a fresh gate, or
            // the open one would let this loop spin without ever yielding to the loop.
            sending->done = std::make_shared<rt::Gate>(impl->inbox->loop);
            // The write's answer opens whichever gate is current, so the new one needs listing
            // only for failures and messages.
            impl->inbox->waiting.push_back(sending->done);
        }
        co_await sending->done->wait(socketWaitStep);
    }
    if (sending->failure) throw WebSocketError(*sending->failure);
}

rt::Task<WebSocketMessage> receiveThrough(std::shared_ptr<WebSocket::Impl> impl) {
    SocketInbox& inbox = *impl->inbox;
    while (true) {
        // Messages come before the failure, so those that arrived ahead of a close are still
        // handed out.
        if (!inbox.messages.empty()) {
            WebSocketMessage message = std::move(inbox.messages.front());
            inbox.messages.pop_front();
            co_return message;
        }
        if (inbox.failure) throw WebSocketError(*inbox.failure);
        // A new gate for each wait, since wake() has opened and dropped the last one. If another
        // receiver took the message first, this one waits again.
        auto gate = std::make_shared<rt::Gate>(inbox.loop);
        inbox.waiting.push_back(gate);
        co_await gate->wait(socketWaitStep);
    }
}

rt::Task<void> finishedThrough(std::shared_ptr<WebSocket::Impl> impl) {
    SocketInbox& inbox = *impl->inbox;
    // Ends without an error however the link ended; a wake for a message only leads to another
    // round.
    while (!inbox.linkEnded) {
        auto gate = std::make_shared<rt::Gate>(inbox.loop);
        inbox.waiting.push_back(gate);
        co_await gate->wait(socketWaitStep);
    }
}

}  // namespace

}  // namespace vexo
