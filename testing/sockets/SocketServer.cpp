// The test WebSocket server: Boost.Beast on one thread, one session object per connection.

#include "Testing/SocketServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

namespace vexo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Serves WebSocket clients on the loopback address and records what they do, so a test can ask
// about it from its own thread. The acceptor numbers each connection and builds a plain or TLS
// session behind one interface, so the code that sends, closes or drops need not know the
// transport. A session reads the upgrade request, accepts it and then loops on reads, with writes
// queued alongside, until finish marks it ended. Public calls either read the records under the
// mutex or post an action to the server thread, where the sessions' own flags need no lock.
class ServerConnection {
public:
    virtual ~ServerConnection() = default;
    virtual void start() = 0;
    virtual void send(std::string data, bool binary) = 0;
    virtual void close(std::uint16_t code, std::string reason) = 0;
    virtual void drop() = 0;
};

}  // namespace

// The mutex guards the handler and the recorded containers. The map of live sessions has no lock:
// handlers on the server thread use it, and the destructor touches it only after joining that
// thread.
struct SocketServer::State {
    Options options;
    // Declared before the acceptor and the live sessions, so it is destroyed after them; their
    // sockets refer to it.
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    unsigned short port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    Handler handler;
    std::vector<std::string> targets;
    std::map<int, std::vector<Message>> messages;
    // Also the connection count: an entry is added as false on accept, turns true in finish and is
    // not erased, so the size is the highest number given out.
    std::map<int, bool> ended;
    std::map<int, std::pair<std::uint16_t, std::string>> clientCloses;
    std::map<int, std::shared_ptr<ServerConnection>> live;  // server thread only

    void accept();

    // Returns a copy so the callback runs with the mutex released; a handler can then call methods
    // such as received() without locking the same mutex twice.
    Handler currentHandler() {
        std::lock_guard lock(mutex);
        return handler;
    }
};

namespace {

// Each asynchronous step captures a shared pointer to the session, so the session outlives its
// removal from the live map until its last pending step has completed. The state is held by plain
// reference and must outlive the handlers that run.
template <bool Secure>
class ServerSession : public ServerConnection, public std::enable_shared_from_this<ServerSession<Secure>> {
    using Next = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    ServerSession(SocketServer::State& state, int number, tcp::socket socket) : state_(state), number_(number) {
        if constexpr (Secure)
            ws_.emplace(std::move(socket), state.tls);
        else
            ws_.emplace(std::move(socket));
        // A larger message makes the read fail, which ends the connection through finish. The
        // default limit, 16 << 20, is 16,777,216 bytes.
        ws_->read_message_max(state.options.maximumMessageSize);
    }

    void start() override {
        if constexpr (Secure) {
            // shared_from_this needs an owning shared pointer, so this work sits in start and not
            // in the constructor.
            ws_->next_layer().async_handshake(asio::ssl::stream_base::server,
                                              [self = this->shared_from_this()](beast::error_code error) {
                                                  if (error) return self->finish();
                                                  self->readRequest();
                                              });
        } else {
            readRequest();
        }
    }

    void send(std::string data, bool binary) override {
        if (done_) return;
        // Before the handshake is over writeNext returns at once, so messages sent early wait in
        // this queue until the accept handler starts it.
        outgoing_.emplace_back(std::move(data), binary);
        writeNext();
    }

    void close(std::uint16_t code, std::string reason) override {
        if (done_ || closing_) return;
        if (!accepted_) {
            // Closed once the handshake is over, after what was sent before.
            pendingClose_ = {code, std::move(reason)};
            return;
        }
        closing_ = true;
        websocket::close_reason why;
        why.code = code;
        why.reason = reason;
        // The result is ignored because the read loop sees the connection end and calls finish;
        // closing_ stops a second close frame from being started.
        ws_->async_close(why, [self = this->shared_from_this()](beast::error_code) {});
    }

    // Cuts the socket beneath the TLS and WebSocket layers, so neither gets to say goodbye. The
    // pending read or handshake then fails and leads to finish. Errors are ignored because the
    // socket may already be closed.
    void drop() override {
        beast::error_code ignored;
        beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(*ws_).socket().close(ignored);
    }

private:
    void readRequest() {
        // The request is read separately so its target can be recorded; async_accept then answers
        // the request it is given. Both the request and the buffer are members because they must
        // outlive these steps.
        http::async_read(ws_->next_layer(), buffer_, request_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->finish();
                             self->ws_->async_accept(self->request_, [self](beast::error_code error) {
                                 if (error) return self->finish();
                                 std::string target(self->request_.target());
                                 {
                                     std::lock_guard lock(self->state_.mutex);
                                     // Recorded before the handler is told, so a handler that asks
                                     // for the targets already finds this one. A connection that
                                     // fails its handshake has a number but adds no target.
                                     self->state_.targets.push_back(target);
                                 }
                                 if (auto handler = self->state_.currentHandler(); handler.opened)
                                     handler.opened(self->number_, target);
                                 // Must come before the next two calls: writeNext and close both
                                 // check it, and would otherwise hold the queued messages and the
                                 // pending close back again.
                                 self->accepted_ = true;
                                 self->writeNext();
                                 if (auto pending = std::exchange(self->pendingClose_, std::nullopt))
                                     self->close(pending->first, pending->second);
                                 // Reading starts only after the opened callback has returned, so
                                 // a connection's opened call precedes its first received call.
                                 self->read();
                             });
                         });
    }

    // Keeps one read outstanding and starts the next after the current message is handled, which
    // preserves message order. After the handshake this is where the end of the connection is
    // noticed.
    void read() {
        ws_->async_read(buffer_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                if (error == websocket::error::closed) {
                    std::lock_guard lock(self->state_.mutex);
                    self->state_.clientCloses[self->number_] = {self->ws_->reason().code,
                                                                 std::string(self->ws_->reason().reason.c_str())};
                }
                return self->finish();
            }
            SocketServer::Message message{!self->ws_->got_text(), beast::buffers_to_string(self->buffer_.data())};
            // async_read appends to the buffer, so without this a message "ab" followed by "cd"
            // would be recorded the second time as "abcd".
            self->buffer_.consume(self->buffer_.size());
            {
                std::lock_guard lock(self->state_.mutex);
                self->state_.messages[self->number_].push_back(message);
            }
            if (auto handler = self->state_.currentHandler(); handler.received) handler.received(self->number_, message);
            self->read();
        });
    }

    // Beast allows one write at a time, so writing_ holds the others back. With "a" in flight,
    // sending "b" only queues it; when "a" completes it is popped and "b" starts.
    void writeNext() {
        if (!accepted_ || writing_ || outgoing_.empty() || done_) return;
        writing_ = true;
        ws_->binary(outgoing_.front().second);
        // The buffer points into the queue's front element, which is why it is popped only on
        // completion. Appending to a deque does not move existing elements.
        ws_->async_write(asio::buffer(outgoing_.front().first),
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             self->writing_ = false;
                             self->outgoing_.pop_front();
                             if (!error) self->writeNext();
                         });
    }

    // Runs its body once per session, guarded by done_. The ended flag is set before the handler
    // is called, so ended() already answers true inside that callback.
    void finish() {
        if (done_) return;
        done_ = true;
        {
            std::lock_guard lock(state_.mutex);
            state_.ended[number_] = true;
        }
        // Drops the map's share only; the callers hold their own, so the object survives the rest
        // of this method.
        state_.live.erase(number_);
        if (auto handler = state_.currentHandler(); handler.ended) handler.ended(number_);
    }

    SocketServer::State& state_;
    int number_;
    // Optional because the two transports take different constructor arguments; the constructor
    // body fills it at once.
    std::optional<websocket::stream<Next>> ws_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::deque<std::pair<std::string, bool>> outgoing_;
    bool accepted_ = false;  // the WebSocket handshake is over: frames may go
    std::optional<std::pair<std::uint16_t, std::string>> pendingClose_;
    bool writing_ = false;
    bool closing_ = false;
    bool done_ = false;
};

}  // namespace

// Accepts with accept4, so each connection is close-on-exec from its first moment (asio's own
// accepting is not): a test's child processes never hold a connection open.
void SocketServer::State::accept() {
    // Waits only for readiness and accepts by hand below. Each pass arms one wait, so the handler
    // must call accept again to take the next connection.
    acceptor.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
        if (error) return;
        const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // These errors concern this attempt only, for example a client that left between the
            // wait and the accept, so the wait is armed again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) accept();
            return;
        }
        tcp::socket socket(io);
        socket.assign(tcp::v4(), fd);
        int number;
        {
            std::lock_guard lock(mutex);
            // Entries are not erased, so numbers are not reused: with two connections recorded,
            // the next is 3.
            number = static_cast<int>(ended.size()) + 1;
            ended[number] = false;
        }
        std::shared_ptr<ServerConnection> connection;
        if (options.tls)
            connection = std::make_shared<ServerSession<true>>(*this, number, std::move(socket));
        else
            connection = std::make_shared<ServerSession<false>>(*this, number, std::move(socket));
        // Registered before start, so finish has an entry to erase if the session fails early.
        live[number] = connection;
        connection->start();
        accept();
    });
}

SocketServer::SocketServer() : SocketServer(Options{}) {}

SocketServer::SocketServer(Options options) : state_(std::make_shared<State>()) {
    state_->options = std::move(options);
    if (state_->options.tls) {
        state_->tls.use_certificate_chain(asio::buffer(state_->options.tls->certificate));
        state_->tls.use_private_key(asio::buffer(state_->options.tls->privateKey), asio::ssl::context::pem);
    }
    // Port 0 lets the system pick a free port; the real one is read back after the bind.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    // Made by hand so close-on-exec is set from creation, as for the accepted sockets.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) throw std::system_error(errno, std::generic_category(), "socket");
    state_->acceptor.assign(endpoint.protocol(), listener);
    state_->acceptor.set_option(asio::socket_base::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
    // The first wait must be armed before the thread starts, since run returns at once when the
    // io_context has no work.
    state_->accept();
    state_->thread = std::thread([state = state_] { state->io.run(); });
}

// The order matters: stop makes run return, join ensures that no handler is still running, and
// only then may this thread touch the live sessions. It must not run on the server thread, which
// cannot join itself.
SocketServer::~SocketServer() {
    state_->io.stop();
    state_->thread.join();
    state_->live.clear();
}

unsigned short SocketServer::port() const { return state_->port; }

// The path is appended as it stands, so it needs its own leading slash.
std::string SocketServer::url(const std::string& path) const {
    return std::string(state_->options.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(state_->port) + path;
}

void SocketServer::setHandler(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

int SocketServer::connections() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->ended.size());
}

std::vector<std::string> SocketServer::targets() const {
    std::lock_guard lock(state_->mutex);
    return state_->targets;
}

std::vector<SocketServer::Message> SocketServer::received(int connection) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->messages.find(connection);
    return found == state_->messages.end() ? std::vector<Message>{} : found->second;
}

// An unknown number gives false, the same answer as a connection that is still open.
bool SocketServer::ended(int connection) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->ended.find(connection);
    return found != state_->ended.end() && found->second;
}

std::optional<std::pair<std::uint16_t, std::string>> SocketServer::clientClose(int connection) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->clientCloses.find(connection);
    if (found == state_->clientCloses.end()) return std::nullopt;
    return found->second;
}

namespace {

// Returns before the action has run. A number that is unknown, or whose session has finished by
// then, is silently skipped.
void onConnection(const std::shared_ptr<SocketServer::State>& state, int connection,
                  std::function<void(ServerConnection&)> act) {
    // Weakly: a handler still waiting when the server stops is destroyed with the state's own
    // io_context, and a strong hold from it would keep that state, and every session, alive.
    asio::post(state->io, [weak = std::weak_ptr<SocketServer::State>(state), connection, act = std::move(act)] {
        auto state = weak.lock();
        if (!state) return;
        auto found = state->live.find(connection);
        if (found != state->live.end()) act(*found->second);
    });
}

}  // namespace

void SocketServer::sendText(int connection, std::string text) {
    onConnection(state_, connection, [text = std::move(text)](ServerConnection& c) { c.send(text, false); });
}

void SocketServer::sendBinary(int connection, std::string bytes) {
    onConnection(state_, connection, [bytes = std::move(bytes)](ServerConnection& c) { c.send(bytes, true); });
}

void SocketServer::close(int connection, std::uint16_t code, std::string reason) {
    onConnection(state_, connection, [code, reason = std::move(reason)](ServerConnection& c) { c.close(code, reason); });
}

void SocketServer::drop(int connection) {
    onConnection(state_, connection, [](ServerConnection& c) { c.drop(); });
}

}  // namespace vexo::testing
