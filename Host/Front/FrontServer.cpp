// The web front's HTTP and WebSocket server (Boost.Beast) on its own thread.

#include "Front/FrontServer.h"

#include "Front/FrontAddress.h"
#include "Front/FrontAssets.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vexo::host {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One deadline per request on an HTTP connection. It is set when reading starts and not renewed
// for the answer, so it also ends a kept-alive connection on which no further request arrives.
constexpr auto httpTimeout = std::chrono::seconds(30);
// These limits bound what one HTTP request can make the server buffer, 16384 bytes each for header
// and body. Going past one is a read error, which ends the connection without an answer. WebSocket
// messages have their own limit in Options.
constexpr std::size_t headerLimit = 16 * 1024;
constexpr std::size_t bodyLimit = 16 * 1024;

// Scripts may come only from the server itself, so inline script does not run, while inline styles
// are allowed. The port is needed for the two WebSocket sources: with port 8080, both loopback
// spellings are allowed with :8080 and no other port. Because of this the policy can be built only
// once the real port is known.
std::string securityPolicy(std::uint16_t port) {
    const std::string p = std::to_string(port);
    return "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
           "connect-src 'self' ws://127.0.0.1:" + p + " ws://localhost:" + p +
           "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace

// All the network work runs on the one thread started in listen(). The FrontServer holds the Impl
// strongly, while sockets and sessions hold it weakly, so handlers still queued in `io` cannot
// keep it alive in a cycle. Calls from other threads reach a connection through `sockets`, under
// `mutex`.
class FrontServer::Impl : public std::enable_shared_from_this<FrontServer::Impl> {
public:
    class Socket;
    class Session;

    Impl(rt::MainLoop& loop, FrontAccess access, Handlers handlers, Options options)
        : poster(loop.poster()), access(std::move(access)), handlers(std::move(handlers)), options(options) {}

    // Called after make_shared has finished rather than from the constructor, because accept()
    // later uses shared_from_this(). The thread is started last, so a throw on the way leaves none
    // running.
    void listen() {
        beast::error_code error;
        tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), options.port);
        // Opened and accepted close-on-exec (Asio sets neither): a child started meanwhile, such
        // as a terminal's client, must not hold the front's sockets open.
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener < 0) error.assign(errno, boost::system::generic_category());
        else acceptor.assign(endpoint.protocol(), listener, error);
        // Lets the port be bound again soon after an earlier run, while old connections on it
        // still linger in the kernel.
        if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor.bind(endpoint, error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error)
            throw std::system_error(error.value(), std::generic_category(),
                                    "cannot listen on 127.0.0.1:" + std::to_string(options.port));
        // With port 0 the system picks the port, so it is read back here. It must be set before
        // the thread starts, since that thread reads `access` without a lock.
        access.setPort(acceptor.local_endpoint().port());
        // The first wait has to be queued before io.run(), which would return at once if it had
        // nothing to do.
        accept();
        thread = std::thread([this] { io.run(); });
    }

    // Must not run on the server's own thread, which it joins. Connections still open by then are
    // dropped without a `closed` report, as no handler runs after io.stop().
    void stop() {
        {
            // The lock is released before the join: finish() on the server's thread takes the same
            // mutex, and holding it here could leave both threads waiting for each other.
            std::lock_guard lock(mutex);
            if (stopped) return;
            stopped = true;
        }
        // Handlers capture the Impl itself, not a reference to it: it outlives the thread, which
        // is joined here, and what they still hold goes with the io_context.
        asio::post(io, [this] {
            beast::error_code ignored;
            acceptor.close(ignored);
            io.stop();
        });
        if (thread.joinable()) thread.join();
        std::lock_guard lock(mutex);
        // From here on socket() finds nothing, so later sends return false.
        sockets.clear();
    }

    void accept();

    // Runs `work` on the main loop.
    void toMain(std::function<void()> work) { poster.post(std::move(work)); }

    void log(const std::string& event, const std::string& message) {
        // The handler is copied into the posted work, so the work does not need the Impl when the
        // main loop gets to it.
        toMain([log = handlers.log, event, message] {
            if (log) log(event, message);
        });
    }

    // Returns a strong reference, so the socket stays valid for the caller even if the server's
    // thread erases it from the map in the meantime. The lock is not held while the socket is
    // used.
    std::shared_ptr<Socket> socket(ConnectionID id) {
        std::lock_guard lock(mutex);
        auto found = sockets.find(id);
        return found == sockets.end() ? nullptr : found->second;
    }

    // Run by a single thread, so its handlers never overlap and need no strand. Declared before
    // the acceptor and the timer, which are built on it and must be destroyed before it.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer pause{io};
    std::thread thread;
    rt::Poster poster;
    FrontAccess access;
    Handlers handlers;
    Options options;
    // Guards `sockets`, `next` and `stopped`. It is never held together with a socket's own mutex,
    // so the two have no order to keep.
    std::mutex mutex;
    std::map<ConnectionID, std::shared_ptr<Socket>> sockets;
    // Incremented before use, so the first connection gets 1.
    ConnectionID next = 0;
    bool stopped = false;
};

// One page's WebSocket.
class FrontServer::Impl::Socket : public std::enable_shared_from_this<Socket> {
public:
    // The queue limit is copied, so enqueue() can test it from any thread without reaching for the
    // server. A message over messageLimit makes the read fail, which ends the connection.
    Socket(std::shared_ptr<Impl> server, ConnectionID id, beast::tcp_stream stream)
        : server_(server), id_(id), limit_(server->options.queueLimit), ws_(std::move(stream)) {
        ws_.read_message_max(server->options.messageLimit);
    }

    void start(http::request<http::string_body> request, std::string window) {
        // The stream still carries the HTTP deadline of its session, which would cut the WebSocket
        // off after 30 seconds. The WebSocket layer's own timeouts, set next, take its place.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.async_accept(request, [self = shared_from_this(), window](beast::error_code error) {
            auto server = self->server_.lock();
            if (!server) return;
            if (error) {
                self->finish();
                return;
            }
            // Reported only once the handshake is done. Reading starts after this is posted, so
            // `opened` is posted ahead of the connection's first message.
            server->toMain([opened = server->handlers.opened, id = self->id_, window] {
                if (opened) opened(id, window);
            });
            self->read();
        });
    }

    // A frame replaces the frame of its slot that still waits; it does not count against the
    // bound, as each slot has at most one waiting.
    bool enqueueFrame(std::uint64_t slot, std::string bytes) {
        std::lock_guard lock(mutex_);
        if (!open_ || closing_) return false;
        if (dropping_) return true;  // the full drawing that follows brings the frames again
        auto frame = std::make_shared<const std::string>(std::move(bytes));
        // The front entry is skipped while it is being written, since the write is reading its
        // bytes. With slot 5 in flight and another slot 5 frame waiting, a new one replaces the
        // waiting one in its place in the queue; with only the one in flight, it is appended.
        for (std::size_t i = inFlight_ ? 1 : 0; i < queue_.size(); ++i)
            if (queue_[i].slot == slot) {
                queue_[i].data = std::move(frame);
                return true;
            }
        queue_.push_back(Message{std::move(frame), slot});
        schedule();
        return true;
    }

    bool enqueue(std::string text, bool page) {
        std::lock_guard lock(mutex_);
        // False means the connection is closed or closing. True does not promise delivery: a
        // message discarded while the connection is behind also returns true.
        if (!open_ || closing_) return false;
        auto message = std::make_shared<const std::string>(std::move(text));
        // A full drawing makes all that waits obsolete and is taken whatever its size, so a page
        // larger than the limit can still be sent.
        if (page) {
            dropWaiting();
            dropping_ = false;
            told_ = false;
        } else if (dropping_) {
            return true;  // superseded by the full drawing that follows
        } else if (bytes_ + message->size() > limit_ && !queue_.empty()) {
            dropWaiting();
            dropping_ = true;
            told_ = false;
            // Even with nothing left to send, writeNext() has to run: it is where the empty queue
            // is noticed and `behind` is reported.
            schedule();
            return true;
        }
        // The size is counted before the message is moved from in the next line.
        bytes_ += message->size();
        queue_.push_back(Message{std::move(message), 0});
        schedule();
        return true;
    }

    // Closes once what waits has gone out (a "gone" before the close, say).
    void close() {
        // Posted because finish() closes the socket, which belongs to the server's thread. If a
        // write chain is running, finishing is left to writeNext() when it finds the queue empty.
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            bool now = false;
            {
                // The lock ends before finish(), which takes the same non-recursive mutex.
                std::lock_guard lock(self->mutex_);
                self->closing_ = true;
                now = !self->writing_;
            }
            if (now) self->finish();
        });
    }

private:
    // With the lock held: a write is asked for unless one runs.
    void schedule() {
        if (writing_) return;
        // Stays true from the request until writeNext() finds the queue empty. That keeps a single
        // async_write outstanding, as a WebSocket stream requires.
        writing_ = true;
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->writeNext(); });
    }

    // With the lock held: drops what waits, not the message on its way.
    void dropWaiting() {
        // The message being written stays at the front because its completion handler looks for it
        // there and takes its bytes off the count. With a text of 1000 bytes in flight and 5000
        // waiting, bytes_ ends at 1000.
        std::optional<Message> onItsWay;
        if (inFlight_ && !queue_.empty()) onItsWay = queue_.front();
        queue_.clear();
        bytes_ = 0;
        if (onItsWay) {
            if (!onItsWay->slot) bytes_ = onItsWay->data->size();
            queue_.push_back(std::move(*onItsWay));
        }
    }

    // One step of the write chain, on the server's thread: it takes the front message, writes it,
    // and the completion handler removes it and calls this again until the queue is empty.
    void writeNext() {
        std::shared_ptr<const std::string> message;
        bool binary = false;
        bool tellBehind = false;
        bool closeNow = false;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                writing_ = false;
                closeNow = closing_;
                // The queue has run dry after a drop, so the connection has caught up. told_
                // limits the report to one per drop; updates go on being discarded until the full
                // drawing arrives.
                if (dropping_ && !told_) tellBehind = told_ = true;
            } else {
                // The message stays queued while it is written and is popped on completion, so its
                // bytes keep counting against the limit.
                message = queue_.front().data;
                binary = queue_.front().slot != 0;
                inFlight_ = true;
            }
        }
        if (tellBehind)
            if (auto server = server_.lock())
                server->toMain([behind = server->handlers.behind, id = id_] {
                    if (behind) behind(id);
                });
        if (closeNow) {
            finish();
            return;
        }
        if (!message) return;
        ws_.text(!binary);
        // The handler holds the message too, so the buffer outlives the write even if finish()
        // clears the queue meanwhile.
        ws_.async_write(asio::buffer(*message), [self = shared_from_this(), message](beast::error_code error, std::size_t) {
            {
                std::lock_guard lock(self->mutex_);
                self->inFlight_ = false;
                // Compares pointers, not contents: finish() may have emptied the queue during the
                // write, and then there is nothing to pop or subtract.
                if (!self->queue_.empty() && self->queue_.front().data == message) {
                    if (!self->queue_.front().slot) self->bytes_ -= message->size();
                    self->queue_.pop_front();
                }
            }
            if (error) {
                self->finish();
                return;
            }
            self->writeNext();
        });
    }

    // Keeps one read outstanding: the next starts only after this message has been copied out and
    // posted, so messages reach the main loop's queue in the order they came.
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                self->finish();
                return;
            }
            auto server = self->server_.lock();
            if (!server) return;
            std::string data = beast::buffers_to_string(self->buffer_.data());
            // The buffer is reused, and the next read appends to it; without this the next message
            // would begin with this one.
            self->buffer_.consume(self->buffer_.size());
            if (self->ws_.got_text()) {
                server->toMain([received = server->handlers.received, id = self->id_, data = std::move(data)]() mutable {
                    if (received) received(id, std::move(data));
                });
            } else {
                std::vector<std::uint8_t> bytes(data.begin(), data.end());
                server->toMain([received = server->handlers.receivedBinary, id = self->id_, bytes = std::move(bytes)]() mutable {
                    if (received) received(id, std::move(bytes));
                });
            }
            self->read();
        });
    }

    // Reached from failed handshakes, reads and writes and from close(), on the server's thread.
    // The first call does the work and open_ turns the rest away, so `closed` is reported once.
    // Closing the socket cancels pending operations, whose handlers then come back here and
    // return.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            if (!open_) return;
            open_ = false;
            queue_.clear();
            bytes_ = 0;
        }
        beast::error_code ignored;
        // Closes the TCP connection directly, without a WebSocket closing handshake.
        beast::get_lowest_layer(ws_).socket().close(ignored);
        auto server = server_.lock();
        if (!server) return;
        {
            // Erasing drops the map's reference only; the handler that called this still holds the
            // socket while it finishes.
            std::lock_guard lock(server->mutex);
            server->sockets.erase(id_);
        }
        server->toMain([closed = server->handlers.closed, id = id_] {
            if (closed) closed(id);
        });
    }

    std::weak_ptr<Impl> server_;
    ConnectionID id_;
    std::size_t limit_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    // A text message (slot 0), or a binary frame of its slot.
    struct Message {
        // Shared between the queue and a running write. The bytes are const, so a newer frame
        // swaps the pointer rather than changing what may be going out.
        std::shared_ptr<const std::string> data;
        std::uint64_t slot = 0;
    };

    // Guards the fields below, which senders on any thread use. The stream and the read buffer are
    // worked on by the server's thread alone.
    std::mutex mutex_;
    std::deque<Message> queue_;
    // Text bytes queued, including a text being written; frames are not counted.
    std::size_t bytes_ = 0;
    bool writing_ = false;
    // True only while the front entry is being written. writing_ is already true before that, when
    // a write has merely been asked for and the front may still be replaced or dropped.
    bool inFlight_ = false;
    bool dropping_ = false;
    bool told_ = false;
    bool closing_ = false;
    bool open_ = true;
};

// One HTTP connection: requests are checked, then answered or upgraded.
class FrontServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::shared_ptr<Impl> server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

    void read() {
        // A parser serves one message only, so each request gets a new one. buffer_ is kept, as it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(headerLimit);
        parser_->body_limit(bodyLimit);
        stream_.expires_after(httpTimeout);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                self->shutdown();
                return;
            }
            self->handle(self->parser_->release());
        });
    }

private:
    void handle(http::request<http::string_body> request) {
        auto server = server_.lock();
        if (!server) return;
        const bool upgrade = websocket::is_upgrade(request);
        FrontRequest checked{std::string_view(request.target().data(), request.target().size())};
        if (auto host = request.find(http::field::host); host != request.end())
            checked.host = std::string_view(host->value().data(), host->value().size());
        if (auto origin = request.find(http::field::origin); origin != request.end())
            checked.origin = std::string_view(origin->value().data(), origin->value().size());
        checked.upgrade = upgrade;
        const std::string method(request.method_string());
        // Cut at the question mark for the log: "/ws?window=a" becomes "/ws". Without one, find()
        // gives npos and substr() takes the whole target.
        const std::string path(checked.target.substr(0, checked.target.find('?')));
        // Comes before any routing, so pages, assets and upgrades alike pass the same check. A
        // refused connection is closed after the answer.
        if (FrontRefusal refusal = server->access.check(checked); refusal != FrontRefusal::none) {
            server->log("front.refused", method + " " + path + ": " + std::string(toString(refusal)));
            respond(request, http::status::forbidden, "text/plain; charset=utf-8", "Forbidden\n", false);
            return;
        }
        std::optional<FrontTarget> target = parseFrontTarget(checked.target);
        if (upgrade) {
            if (target->path != "/ws") {
                respond(request, http::status::not_found, "text/plain; charset=utf-8", "Not Found\n", false);
                return;
            }
            auto window = target->query.find("window");
            ConnectionID id;
            {
                std::lock_guard lock(server->mutex);
                id = ++server->next;
            }
            // The TCP stream moves into the socket, so this session must not read or write after
            // this. It returns without starting another operation and goes away with its last
            // handler.
            auto socket = std::make_shared<Socket>(server, id, std::move(stream_));
            {
                std::lock_guard lock(server->mutex);
                // Registered before the handshake starts, so that a handler told of `opened` can
                // already send to this id.
                server->sockets.emplace(id, socket);
            }
            // Without a window in the query, an empty name is passed on to `opened`.
            socket->start(std::move(request), window == target->query.end() ? std::string() : window->second);
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            respond(request, http::status::method_not_allowed, "text/plain; charset=utf-8", "Method Not Allowed\n",
                    request.keep_alive());
            return;
        }
        if (target->path == "/" || target->path.starts_with("/window/"))
            respond(request, http::status::ok, "text/html; charset=utf-8", shellPage(server->access.token()),
                    request.keep_alive());
        else if (const FrontAsset* asset = frontAsset(target->path))
            respond(request, http::status::ok,
                    asset->kind == FrontAsset::Kind::script ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8",
                    std::string(asset->body), request.keep_alive());
        else
            respond(request, http::status::not_found, "text/plain; charset=utf-8", "Not Found\n", request.keep_alive());
    }

    void respond(const http::request<http::string_body>& request, http::status status, const char* type,
                 std::string body, bool keepAlive) {
        auto server = server_.lock();
        if (!server) return;
        // Kept on the heap and captured by the handler, because async_write only refers to the
        // response and needs it until the write is complete.
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::content_type, type);
        response->set(http::field::cache_control, "no-store");
        response->set("Content-Security-Policy", securityPolicy(server->access.port()));
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->set("X-Frame-Options", "DENY");
        response->keep_alive(keepAlive);
        if (request.method() != http::verb::head) response->body() = std::move(body);
        // Must follow the body, from which it works out the length header.
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response, keepAlive](beast::error_code error, std::size_t) {
                              if (error || !keepAlive) {
                                  self->shutdown();
                                  return;
                              }
                              // The next request is read only after this answer has gone out, so
                              // requests sent back to back are answered one by one and in order.
                              self->read();
                          });
    }

    // Ends only the sending side, so the browser sees the end of the stream after the last answer.
    // The socket itself closes when the session is destroyed, once no handler holds it.
    void shutdown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    std::weak_ptr<Impl> server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void FrontServer::Impl::accept() {
    // Waits for a connection to be ready and takes it with accept4 by hand, as that is where the
    // close-on-exec flag can be given. The listener is non-blocking, so a connection that has
    // vanished gives EAGAIN instead of stalling the thread.
    acceptor.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
        // Closing the acceptor in stop() ends the loop here, with no new wait started.
        if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
        int fd = -1;
        if (!error) {
            fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)) {
                accept();  // the caller gave up before it was taken
                return;
            }
            if (fd < 0) error.assign(errno, boost::system::generic_category());
        }
        tcp::socket socket(io);
        if (!error) socket.assign(tcp::v4(), fd, error);
        if (error) {
            // A descriptor the socket did not take over still has to be closed by hand.
            if (fd >= 0) ::close(fd);
            // Out of descriptors, say: rest for a second rather than spin.
            log("front.accept.failed", error.message());
            pause.expires_after(std::chrono::seconds(1));
            pause.async_wait([this](beast::error_code) { accept(); });
            return;
        }
        // Nothing else stores the session: the handlers of its pending operations hold it, and it
        // is destroyed when none is left.
        std::make_shared<Session>(shared_from_this(), std::move(socket))->read();
        accept();
    });
}

FrontServer::FrontServer(rt::MainLoop& loop, FrontAccess access, Handlers handlers, Options options)
    : impl_(std::make_shared<Impl>(loop, std::move(access), std::move(handlers), options)) {
    impl_->listen();
}

FrontServer::~FrontServer() { stop(); }

// Needs no lock, as the port is set before the server's thread starts and not changed here
// afterwards.
std::uint16_t FrontServer::port() const { return impl_->access.port(); }

std::string FrontServer::address() const {
    return workbenchAddress(port(), impl_->access.token());
}

bool FrontServer::send(ConnectionID connection, std::string text) {
    auto socket = impl_->socket(connection);
    return socket && socket->enqueue(std::move(text), false);
}

bool FrontServer::sendPage(ConnectionID connection, std::string text) {
    auto socket = impl_->socket(connection);
    return socket && socket->enqueue(std::move(text), true);
}

bool FrontServer::sendFrame(ConnectionID connection, std::uint64_t slot, std::string bytes) {
    auto socket = impl_->socket(connection);
    // Slot 0 marks text in the queue, so a frame sent under it would go out as a text message; it
    // is refused here.
    return socket && slot != 0 && socket->enqueueFrame(slot, std::move(bytes));
}

void FrontServer::close(ConnectionID connection) {
    if (auto socket = impl_->socket(connection)) socket->close();
}

void FrontServer::stop() { impl_->stop(); }

// The scripts are deferred, so they run in order once the page is parsed. They are classic scripts,
// not modules: every request carries the token, which a module's imports would not.
std::string FrontServer::shellPage(const std::string& token) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>VEXO</title>"
                       "<link rel=\"icon\" href=\"data:,\">";
    // The order of frontAssets() matters, since deferred scripts run in the order they appear in
    // the page.
    for (const FrontAsset& asset : frontAssets()) {
        const std::string address = std::string(asset.path) + "?token=" + token;
        if (asset.kind == FrontAsset::Kind::style) page += "<link rel=\"stylesheet\" href=\"" + address + "\">";
        else page += "<script src=\"" + address + "\" defer></script>";
    }
    return page + "</head><body><div id=\"vx-page\" class=\"vx-page\"></div></body></html>\n";
}

}  // namespace vexo::host
