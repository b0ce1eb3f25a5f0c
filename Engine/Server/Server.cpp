// The engine server's set-up and poll loop: listeners, accepting, reading and writing,
// deadlines, the cap on HTTP connections, dropping, HTTP responses and the terminal core watch.

#include "Server/Server.h"

#include "Log.h"
#include "Server/Signals.h"

#include "EngineStartError.h"

#include "Base/FileIO.h"
#include "Base/TemporaryFiles.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
extern "C" {
#include <sys/pidfd.h>
}

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vexo::engine {

using wire::JSON;

namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The port stored by the last start: decimal text, blanks and line breaks around it allowed.
std::optional<std::uint16_t> storedPort(const std::string& path) {
    std::string text;
    try {
        text = base::readTextFile(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    if (begin < end && text[begin] == '+') ++begin;
    std::uint16_t port = 0;
    const auto [rest, error] = std::from_chars(text.data() + begin, text.data() + end, port);
    if (begin == end || error != std::errc() || rest != text.data() + end) return std::nullopt;
    return port;
}

// Folders of the home that do not exist yet are made private to the user.
void createPrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error)) return;
    createPrivateFolders(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

}  // namespace

Server::Server(Options options)
    : options_(std::move(options)), keys_(base::AgentKeys::fileIn(options_.home.home)) {
    if (!options_.load) options_.load = Load::shared();
}

std::unique_ptr<Server> Server::init(Options options) {
    std::unique_ptr<Server> server(new Server(std::move(options)));
    if (!server->setUp()) return nullptr;
    return server;
}

Server::~Server() {
    for (auto& [fd, conn] : conns_) ::close(fd);
    conns_.clear();
    stopCatchingSignals(signalWrite_);
    closeIfOpen(signals_);
    closeIfOpen(signalWrite_);
    closeIfOpen(coreExits_);
    closeIfOpen(listener_);
    closeIfOpen(http_);
    closeIfOpen(lock_);
}

bool Server::setUp() {
    const wire::EngineHome& home = options_.home;
    if (auto answering = wire::EngineHome::connect(home.socket())) {
        ::close(*answering);
        return false;
    }
    createPrivateFolders(home.home);

    // One engine per home: a second start that lost the race to the first leaves quietly. A home
    // where the lock cannot even be made (read-only, missing, not ours) cannot hold an engine.
    const std::filesystem::path lock = home.home / "engine.lock";
    lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0) throw EngineStartError(base::FileError("open", lock, errno).what());
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    // Only the lock's holder may take what a killed engine left half written.
    base::removeStaleTemporaries(home.home, options_.clock->wallNow());

    bindControlSocket();
    bindHTTP();

    // The port is kept for the next start, so agents configured with it keep reaching the engine.
    // A file that still named an earlier port would send them to whoever holds that port now: when
    // the new one cannot be written, the old one goes and the engine does not start.
    try {
        base::writeFileAtomically(home.port(), std::to_string(httpPort_) + "\n", {.mode = 0600});
    } catch (const base::FileError& error) {
        ::unlink(home.port().c_str());
        ::unlink(home.socket().c_str());
        Log::event("engine.port.write.failed", {{"mcp_port", httpPort_}, {"reason", std::string(error.what())}});
        throw EngineStartError(error.what());
    }

    auto pipe = catchSignals();
    signals_ = pipe.read;
    signalWrite_ = pipe.write;
    if (options_.core) watchCore(options_.core->ensure());
    Log::event("engine.start", {{"socket", home.socket()},
                                {"pid", ::getpid()},
                                {"mcp_port", httpPort_},
                                {"reused_port", reusedPort_}});
    return true;
}

void Server::bindControlSocket() {
    const std::string path = options_.home.socket();
    ::unlink(path.c_str());
    if (path.size() > wire::maxSocketPathLength()) {
        // Cutting the path would bind a socket somewhere nobody looks for it.
        Log::event("engine.bind.failed", {{"socket", path}, {"errno", ENAMETOOLONG}});
        throw EngineStartError("Cannot bind " + path + ": the path is longer than a socket address holds");
    }
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    // Bound under a private umask, so the socket is never reachable by others, not even briefly.
    const mode_t umask = ::umask(077);
    const bool bound = listener_ >= 0 &&
                       ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(listener_, 16) == 0;
    const int error = errno;
    ::umask(umask);
    if (!bound) {
        Log::event("engine.bind.failed", {{"socket", path}, {"errno", error}});
        throw EngineStartError("Cannot bind " + path + ": " + std::strerror(error));
    }
    ::chmod(path.c_str(), 0600);
}

void Server::bindHTTP() {
    const std::optional<std::uint16_t> stored = storedPort(options_.home.port());
    http_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (http_ >= 0) ::setsockopt(http_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto bindTo = [&](std::uint16_t port) {
        address.sin_port = htons(port);
        return ::bind(http_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    const bool bound = http_ >= 0 && (bindTo(stored.value_or(0)) || bindTo(0)) && ::listen(http_, 64) == 0;
    if (!bound) {
        const int error = errno;
        Log::event("engine.bind.failed", {{"mcp_port", stored ? JSON(*stored) : JSON()}, {"errno", error}});
        throw EngineStartError("Cannot listen on 127.0.0.1: " + std::string(std::strerror(error)));
    }
    socklen_t length = sizeof address;
    ::getsockname(http_, reinterpret_cast<sockaddr*>(&address), &length);
    httpPort_ = ntohs(address.sin_port);
    reusedPort_ = stored.has_value() && *stored == httpPort_;
}

void Server::run() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    while (true) runOnce(std::chrono::milliseconds(1000));
}

void Server::runOnce(std::chrono::milliseconds timeout) {
    const auto now = options_.clock->monotonicNow();
    if (acceptsRestUntil_ && now >= *acceptsRestUntil_) acceptsRestUntil_.reset();
    std::vector<pollfd> set;
    set.reserve(conns_.size() + 4);
    // Out of descriptors, the listeners would stay readable and spin the loop: they rest until a
    // connection closes or the rest is over.
    if (!acceptsRestUntil_) {
        set.push_back({listener_, POLLIN, 0});
        set.push_back({http_, POLLIN, 0});
    } else {
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*acceptsRestUntil_ - now);
        timeout = std::min(timeout, rest);
    }
    set.push_back({signals_, POLLIN, 0});
    if (coreExits_ >= 0) set.push_back({coreExits_, POLLIN, 0});
    for (const auto& [fd, conn] : conns_) {
        short events = conn->readShut ? 0 : POLLIN;
        if (conn->pendingOutput() > 0) events |= POLLOUT;
        set.push_back({fd, events, 0});
    }

    if (::poll(set.data(), set.size(), static_cast<int>(timeout.count())) < 0)
        for (pollfd& entry : set) entry.revents = 0;

    for (const pollfd& entry : set) {
        if (entry.revents == 0) continue;
        if (entry.fd == signals_) {
            exitOnSignal();
        } else if (entry.fd == coreExits_) {
            coreExited();
        } else if (entry.fd == listener_) {
            accept(listener_, Conn::Kind::control);
        } else if (entry.fd == http_) {
            accept(http_, Conn::Kind::http);
        } else if (auto found = conns_.find(entry.fd); found != conns_.end()) {
            pump(found->second, entry.revents);
        }
    }
    flush();
    expire();

    std::vector<std::shared_ptr<Conn>> dead;
    for (const auto& [fd, conn] : conns_)
        if (conn->dead()) dead.push_back(conn);
    for (const auto& conn : dead) drop(conn);
}

std::size_t Server::liveHTTPConnections() const {
    std::size_t count = 0;
    for (const auto& [fd, conn] : conns_)
        if (conn->kind == Conn::Kind::http && !conn->dead()) ++count;
    return count;
}

void Server::accept(int listener, Conn::Kind kind) {
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                logSparingly("engine.accept.exhausted", {}, {{"errno", errno}, {"connections", conns_.size()}});
                acceptsRestUntil_ = options_.clock->monotonicNow() + acceptRest;
            }
            return;
        }
        if (kind == Conn::Kind::control) {
            // Only the user who runs the engine may speak the control protocol.
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
                ::close(fd);
                continue;
            }
        }
        auto conn = std::make_shared<Conn>(fd, kind);
        conns_.emplace(fd, conn);
        if (kind != Conn::Kind::http) continue;

        conn->deadline = options_.clock->monotonicNow() + httpDeadline;
        if (const std::size_t live = liveHTTPConnections(); live > maxHTTPConnections) makeRoom(conn, live);
        // A client sends its request right after connecting: it is often there already, and is
        // then served in this pass rather than after one more poll.
        if (!conn->taken) read(conn);
    }
}

// Over the cap, a connection whose request has arrived whole is always served: requests already
// waiting in the sockets are read first, and only a connection still sending its request gives up
// its place (the one accepted first). When every other one holds a complete request, the
// newcomer is turned away. Either way the one turned away hears why.
void Server::makeRoom(const std::shared_ptr<Conn>& newcomer, std::size_t live) {
    std::vector<std::shared_ptr<Conn>> arriving;
    for (const auto& [fd, other] : conns_)
        if (other->kind == Conn::Kind::http && !other->dead() && !other->taken && other != newcomer)
            arriving.push_back(other);
    for (const auto& other : arriving) read(other);
    if (liveHTTPConnections() <= maxHTTPConnections) return;

    std::shared_ptr<Conn> slowest;
    for (const auto& other : arriving) {
        if (other->dead() || other->taken) continue;
        if (!slowest || *other->deadline < *slowest->deadline) slowest = other;
    }
    Conn& away = slowest ? *slowest : *newcomer;
    away.taken = true;
    away.inbuf.clear();
    refuse(away, "503 Service Unavailable", -32000,
           "engine busy: " + std::to_string(maxHTTPConnections) + " requests are open; try again shortly");
    logSparingly("mcp.busy", {}, {{"connections", live}});
}

void Server::pump(const std::shared_ptr<Conn>& conn, short events) {
    if (conn->dead() || !(events & (POLLIN | POLLERR | POLLHUP))) return;
    // Shut both ways: no answer can reach the client any more.
    if (conn->readShut) {
        conn->kill();
        return;
    }
    read(conn);
}

void Server::read(const std::shared_ptr<Conn>& conn) {
    const ssize_t n = ::recv(conn->fd, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
    if (n == 0) {
        // A client may shut its sending side once its request is out and still wait for the answer.
        if (conn->kind == Conn::Kind::http && conn->taken && !conn->draining()) {
            conn->readShut = true;
        } else {
            conn->kill();
        }
    } else if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) conn->kill();
    } else if (conn->draining()) {
        // Dropped unread; the deadline of the answer bounds how long this may go on.
    } else {
        conn->inbuf.append(readBuffer_.data(), static_cast<std::size_t>(n));
        handle(conn);
    }
}

// One write of the whole output per connection and pass. It runs after the pass has read and
// answered, so an answer leaves in the pass that made it; the poll set's writability only wakes
// the loop for output that a full socket held back.
void Server::flush() {
    for (const auto& [fd, conn] : conns_)
        if (!conn->dead() && conn->pendingOutput() > 0) write(*conn);
}

void Server::write(Conn& conn) {
    const std::string_view output = conn.output();
    const ssize_t n = ::send(conn.fd, output.data(), output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
        conn.wrote(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        conn.kill();
    }
}

void Server::handle(const std::shared_ptr<Conn>& conn) {
    if (conn->kind == Conn::Kind::control) {
        handleControl(conn);
    } else {
        handleHTTP(conn);
    }
}

void Server::expire() {
    const auto now = options_.clock->monotonicNow();
    for (const auto& [fd, conn] : conns_) {
        if (conn->kind != Conn::Kind::http || conn->dead() || !conn->deadline || *conn->deadline >= now) continue;
        if (conn->taken || conn->phase != Conn::Phase::open) {
            conn->kill();
            continue;
        }
        conn->taken = true;
        logSparingly("mcp.timeout", {}, {{"bytes", conn->inbuf.size()}});
        conn->inbuf.clear();
        refuse(*conn, "408 Request Timeout", -32600,
               "request not complete within " + std::to_string(httpDeadline.count()) + " seconds");
    }
}

void Server::drop(const std::shared_ptr<Conn>& conn) {
    ::close(conn->fd);
    conns_.erase(conn->fd);
    acceptsRestUntil_.reset();  // a descriptor is free again
    if (conn == app_) {
        app_.reset();
        Log::event("app.disconnect");
        for (auto& [id, call] : pending_)
            answer(*call.conn, wire::RPC::text(call.rpcID, "The app quit before it answered, so this call didn't finish.",
                                               true));
        pending_.clear();
    }
    std::erase_if(pending_, [&](const auto& entry) { return entry.second.conn == conn; });
}

void Server::respond(Conn& conn, std::string_view status, std::optional<std::string_view> body) {
    if (conn.dead()) return;
    std::string& out = conn.outbuf;
    out.reserve(out.size() + 128 + (body ? body->size() : 0));
    out += "HTTP/1.1 ";
    out += status;
    out += "\r\nConnection: close\r\nContent-Length: ";
    out += std::to_string(body ? body->size() : 0);
    out += "\r\n";
    if (body) out += "Content-Type: application/json\r\n";
    out += "\r\n";
    if (body) out += *body;
    conn.deadline = options_.clock->monotonicNow() + httpDeadline;
    // Written at once: a connection that is done frees its place before the next accept.
    write(conn);
    conn.closeAfterFlush();
}

void Server::refuse(Conn& conn, std::string_view status, std::int64_t code, std::string reason) {
    // A refused request may still be arriving (a body over the limit): closing under it would
    // reset the connection, and the client could lose the answer.
    conn.drains = true;
    respond(conn, status, wire::RPC::error(JSON(), code, std::move(reason)).data());
}

void Server::answer(Conn& conn, const JSON& rpc) {
    respond(conn, "200 OK", rpc.data());
}

void Server::watchCore(std::optional<pid_t> pid) {
    if (!pid || pid == watchedCore_) return;
    const int fd = ::pidfd_open(*pid, 0);
    if (fd >= 0) {
        closeIfOpen(coreExits_);
        coreExits_ = fd;  // close-on-exec from birth
        watchedCore_ = pid;
    }
    Log::event("core.watch", {{"core_pid", *pid}});
}

void Server::coreExited() {
    Log::event("core.exit", {{"core_pid", watchedCore_ ? JSON(*watchedCore_) : JSON()}});
    closeIfOpen(coreExits_);
    watchedCore_.reset();
    if (options_.core) watchCore(options_.core->ensure());
}

void Server::logSparingly(std::string_view name, std::string_view status, JSON::Object fields) {
    const auto now = options_.clock->monotonicNow();
    std::string key(name);
    key += '\n';
    key += status;
    auto found = lastLogged_.find(key);
    if (found != lastLogged_.end() && now - found->second.last <= options_.logThrottle) {
        ++found->second.suppressed;
        return;
    }
    if (found != lastLogged_.end() && found->second.suppressed > 0)
        fields.insert_or_assign("suppressed", found->second.suppressed);
    lastLogged_.insert_or_assign(std::move(key), Throttle{now, 0});
    Log::event(name, std::move(fields));
}

}  // namespace vexo::engine
