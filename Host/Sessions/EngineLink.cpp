// The control connection to the engine.

#include "Host/EngineLink.h"

#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexo::host {

namespace {

// A line longer than this never ends well: the connection is dropped.
constexpr std::size_t kLongestLine = 16u << 20;

}  // namespace

// Hands out the link inside a shared_ptr because its callbacks capture weak_from_this(), which is
// empty for an object no shared_ptr owns. Nothing connects until start(); from then on connect(),
// drop() and retry() hand over to each other until stop().
std::shared_ptr<EngineLink> EngineLink::make(rt::MainLoop& loop, std::filesystem::path socket, Services services) {
    return std::make_shared<EngineLink>(Key{}, loop, std::move(socket), std::move(services));
}

EngineLink::EngineLink(Key, rt::MainLoop& loop, std::filesystem::path socket, Services services)
    : loop_(loop), socket_(std::move(socket)), services_(std::move(services)) {}

EngineLink::~EngineLink() { stop(); }

void EngineLink::start() {
    if (running_) return;
    running_ = true;
    connect();
}

// Clearing running_ comes first because drop() ends in retry(), which does nothing once the flag
// is off. The empty reason keeps a wanted stop from being logged as a lost link, but
// `disconnected` is still called if the engine had said hello.
void EngineLink::stop() {
    running_ = false;
    if (retry_) std::exchange(retry_, {})();
    if (fd_ >= 0) drop("");
}

// Makes one attempt. Each failure up to the connected socket goes to retry(), so the next attempt
// comes from a timer and not from a loop here.
void EngineLink::connect() {
    retry_ = {};
    const std::string path = socket_.string();
    sockaddr_un address{};
    // The comparison is >= to leave room for the closing zero byte, which the zeroed address
    // supplies. On Linux sun_path has 108 bytes, so a path of 107 fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) {
        services_.log("engine.link.failed", "the socket path is too long: " + path);
        retry();
        return;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        retry();
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        retry();
        return;
    }
    // Made non-blocking only after connect() so that the connect itself finishes or fails in one
    // call. The read loop in io() and the write loop in flush() rely on EAGAIN to know when to
    // stop.
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fd_ = fd;
    // Counted up here and again in drop(), so a number saved under one connection matches no later
    // one: a call taken at 1 finds 2 after the drop and 3 after the reconnect.
    ++generation_;
    in_.clear();
    out_.clear();
    watch_ = loop_.watchFd(fd_, {}, [weak = weak_from_this()](rt::FdReady ready) {
        if (auto self = weak.lock()) self->io(ready);
    });
    // The hello below carries the current tools, so an update still waiting in the loop is
    // cancelled; its callback sees the cleared flag and sends nothing.
    toolsPending_ = false;
    send(base::Json::object({{"op", "hello"},
                             {"protocol", 2},
                             {"pid", static_cast<std::int64_t>(::getpid())},
                             {"initialize", services_.initialize()},
                             {"tools", services_.tools()}}));
    services_.log("engine.link.connect", path);
}

// Waits pause_ and doubles it for the next time, up to kLongestPause. Only a hello from the engine
// resets it, so an engine that accepts and then hangs up is still approached ever more slowly.
void EngineLink::retry() {
    if (!running_) return;
    retry_ = loop_.after(pause_, [weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->running_) self->connect();
    });
    pause_ = std::min(pause_ * 2, kLongestPause);
}

// Ends the current connection and plans the next. The watch is taken off before the descriptor is
// closed, and the state is fully reset before `disconnected` runs. That callback is called only if
// a hello had arrived, so it pairs with `connected`.
void EngineLink::drop(const std::string& why) {
    if (watch_) std::exchange(watch_, {})();
    ::close(fd_);
    fd_ = -1;
    ++generation_;
    in_.clear();
    out_.clear();
    const bool hadEngine = engine_.has_value();
    engine_.reset();
    if (!why.empty()) services_.log("engine.link.lost", why);
    if (hadEngine && services_.disconnected) services_.disconnected();
    retry();
}

void EngineLink::io(rt::FdReady ready) {
    if (ready.writable) flush();
    // flush() may have dropped the connection on a write error, leaving no descriptor to read
    // from.
    if (fd_ < 0) return;
    if (ready.readable || ready.hangup || ready.error) {
        // Reads until the socket is empty before handling anything, so a line split over several
        // chunks is joined in in_. End of file and real errors both leave through the path below
        // the EAGAIN check.
        char chunk[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                in_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // A line already read still counts, then the connection is gone.
            const std::uint64_t generation = generation_;
            lines(generation);
            if (generation == generation_) drop("the engine closed the connection");
            return;
        }
        const std::uint64_t generation = generation_;
        lines(generation);
        // Checked after the complete lines were taken out, so only the unfinished rest counts
        // towards the limit, not a burst of many short lines.
        if (generation == generation_ && in_.size() > kLongestLine) drop("the engine sent a line that never ends");
    }
}

// Handling a line can drop the connection, which empties in_ and moves generation_ on. The check
// before each search then ends the loop. The line is cut out of in_ before it is handled, so a
// failing one is not met again.
void EngineLink::lines(std::uint64_t generation) {
    for (std::size_t end; generation == generation_ && (end = in_.find('\n')) != std::string::npos;) {
        std::string message = in_.substr(0, end);
        in_.erase(0, end + 1);
        // One line that cannot be handled costs that line only, never the lines read with it.
        try {
            line(message);
        } catch (const std::exception& error) {
            services_.log("engine.link.line.failed", error.what());
        }
    }
}

void EngineLink::line(const std::string& textLine) {
    base::Json message;
    try {
        message = base::parseJson(textLine);
    } catch (const std::exception&) {
        return;
    }
    const std::optional<std::string> op = message.stringAt("op");
    if (op == "hello") {
        Engine engine;
        if (const base::Json* pid = message.find("pid"); pid && pid->asInt64()) engine.pid = *pid->asInt64();
        engine.binary = message.stringAt("binary");
        engine.core = message.stringAt("core").value_or("");
        if (const base::Json* port = message.find("mcpPort"); port && port->asInt64())
            engine.mcpPort = static_cast<std::uint16_t>(*port->asInt64());
        // Stored before `connected` is called, so a drop() during that callback knows there was an
        // engine and reports the disconnect. For the same reason fd_ is checked again before
        // "ready" is sent.
        engine_ = engine;
        pause_ = kFirstPause;
        services_.log("engine.link.hello", "engine " + std::to_string(engine.pid) + " on port " +
                                               std::to_string(engine.mcpPort) + ", core session " + engine.core);
        if (services_.connected) services_.connected(engine);
        if (fd_ >= 0) send(base::Json::object({{"op", "ready"}}));
        return;
    }
    if (op == "mcp") {
        const base::Json* id = message.find("id");
        const base::Json* queued = message.find("queued");
        if (!id || !id->asInt64()) return;
        relay(*id->asInt64(), message.stringAt("session").value_or(""), message.stringAt("body").value_or(""),
              queued && queued->asBool().value_or(false));
    }
}

// The coroutine is a lambda without captures that takes everything as parameters: those are copied
// into its frame, while captures would die with the lambda object. It holds the link weakly, so a
// long call doesn't keep it alive.
void EngineLink::relay(std::int64_t id, std::string session, std::string body, bool queued) {
    // Whatever fails on the way is answered to this call and logged; the link and the other calls
    // go on.
    auto run = [](std::weak_ptr<EngineLink> weak, Services::Answer answerer, std::string body, SessionID session,
                  std::int64_t id, std::uint64_t generation, bool queued) -> rt::Task<void> {
        MCPAnswer answer;
        std::optional<std::string> failure;
        try {
            rt::Task<MCPAnswer> work = answerer(body, std::move(session));
            answer = co_await std::move(work);
        } catch (const rt::CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "an exception that is no std::exception";
        }
        if (failure) answer = failedAnswer(body, *failure);
        auto self = weak.lock();
        if (!self) co_return;
        if (answer.failure) self->services_.log("engine.link.call.failed", *answer.failure);
        // A queued call's agent already had its answer; a reply for an older connection has no taker.
        if (queued || generation != self->generation_ || self->fd_ < 0) co_return;
        base::JsonObject reply{{"op", "mcp-reply"}, {"id", id}, {"status", answer.status}};
        if (answer.body) reply.push_back({"body", *answer.body});
        self->send(base::Json(std::move(reply)));
    };
    rt::spawn(loop_, run(weak_from_this(), services_.answer, std::move(body), SessionID(std::move(session)), id,
                         generation_, queued));
}

// Several changes in one turn of the loop become one message: the first sets the flag and posts,
// the others return. The tools are read when the callback runs, so the message shows the latest
// list.
void EngineLink::toolsChanged() {
    if (toolsPending_) return;
    toolsPending_ = true;
    loop_.post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->toolsPending_) return;
        self->toolsPending_ = false;
        if (self->fd_ >= 0) self->send(base::Json::object({{"op", "tools"}, {"tools", self->services_.tools()}}));
    });
}

// Queues one JSON line and tries to write it at once. Without a connection the message is
// discarded, not kept for the next one. A write error drops the link in here, so callers must
// recheck fd_ or generation_ afterwards.
void EngineLink::send(const base::Json& message) {
    std::optional<std::string> textLine = base::writeJson(message);
    if (!textLine || fd_ < 0) return;
    out_ += *textLine;
    out_ += '\n';
    flush();
}

void EngineLink::flush() {
    while (!out_.empty() && fd_ >= 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the host.
        ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        drop("cannot write to the engine");
        return;
    }
    // Writable is asked for only while bytes are left over; io() then comes back here to send the
    // rest.
    if (fd_ >= 0) loop_.setFdInterest(fd_, {.readable = true, .writable = !out_.empty()});
}

}  // namespace vexo::host
