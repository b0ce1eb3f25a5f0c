// The blocking client side of the core's socket protocol.

#include "Client/CoreClient.h"

#include "CoreClock.h"
#include "CoreFailure.h"
#include "JsonLine.h"
#include "Server/ServerConnection.h"

#include "Base/JsonError.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexo::core {

using base::Json;

// Speaks the line protocol over a Unix stream socket on the calling thread. Both call and
// nextNotice get their input from readLine, which cuts lines out of input_ and carries any surplus
// bytes over to the next read. While call waits for its own id it queues messages without an id in
// notices_, and nextNotice empties that queue before it reads the socket again. A reply that
// nextNotice meets is dropped, since no call is waiting for it.
std::optional<CoreClient> CoreClient::connect(const CorePaths& paths) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw CoreFailure("io", "cannot make a socket: " + systemMessage(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The length fits because CorePaths::at refuses a path that would fill sun_path, and the
    // zeroed address supplies the terminator.
    std::memcpy(address.sun_path, paths.socket.c_str(), paths.socket.native().size());
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    // Only a server of this user is trusted with the session.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        return std::nullopt;
    }
    return CoreClient(std::move(fd));
}

void CoreClient::sendLine(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished server into an error here; otherwise SIGPIPE could end the
        // process. send may take only part of the bytes, hence the loop.
        ssize_t count = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw CoreFailure("connection-lost", "the core server closed the connection");
        }
        sent += static_cast<std::size_t>(count);
    }
}

std::optional<std::string> CoreClient::readLine(std::chrono::milliseconds timeout) {
    SteadyTime deadline = steadyNow() + timeout;
    while (true) {
        // Buffered lines come before any wait, so two lines received in one chunk are returned by
        // two calls without touching the socket.
        if (std::size_t end = input_.find('\n'); end != std::string::npos) {
            std::string line = input_.substr(0, end);
            input_.erase(0, end + 1);
            return line;
        }
        // Bounds the memory used for a peer that never sends a line feed.
        if (input_.size() > kMaxRequestLine) throw CoreFailure("protocol", "the core server sent an overlong line");
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyNow()).count();
        // The cast cuts toward zero, so with a zero timeout a remainder of -0.4 ms counts as 0 and
        // the socket is still polled once.
        if (left < 0) return std::nullopt;
        pollfd wait{fd_.get(), POLLIN, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[64 * 1024];
        ssize_t count = ::recv(fd_.get(), chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) throw CoreFailure("connection-lost", "the core server closed the connection");
        input_.append(chunk, static_cast<std::size_t>(count));
    }
}

Json CoreClient::call(std::string_view method, Json params, std::chrono::milliseconds timeout) {
    // Ids are not reused: if call 1 times out and its reply comes during call 2, the id check
    // below discards it.
    std::int64_t id = nextId_++;
    sendLine(jsonLine(Json::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}})));
    SteadyTime deadline = steadyNow() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyNow());
        std::optional<std::string> line = readLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line) throw CoreFailure("timeout", "the core server did not answer \"" + std::string(method) + "\"");
        Json message;
        try {
            message = parser_.parse(*line);
        } catch (const base::JsonError&) {
            // A line that is not JSON is skipped, and the wait goes on against the same deadline.
            continue;
        }
        const Json* replyId = message.find("id");
        if (!replyId) {
            notices_.push_back(std::move(message));
            continue;
        }
        if (!(*replyId == Json(id))) continue;
        if (const Json* error = message.find("error")) {
            // The server's kind and message are rethrown unchanged, so callers can tell failures
            // apart by kind.
            if (auto failure = failureFromDetail(*error)) throw *failure;
            throw CoreFailure("protocol", "the core server sent an unreadable failure");
        }
        const Json* result = message.find("result");
        return result ? *result : Json();
    }
}

std::optional<Json> CoreClient::nextNotice(std::chrono::milliseconds timeout) {
    SteadyTime deadline = steadyNow() + timeout;
    // The deadline is fixed before the loop, so skipped lines do not extend the wait.
    while (notices_.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyNow());
        std::optional<std::string> line = readLine(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return std::nullopt;
        try {
            Json message = parser_.parse(*line);
            if (!message.find("id")) notices_.push_back(std::move(message));
        } catch (const base::JsonError&) {
        }
    }
    Json notice = std::move(notices_.front());
    notices_.pop_front();
    return notice;
}

}  // namespace vexo::core
