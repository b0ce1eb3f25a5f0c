// A loopback responder that stands in for the engine's GET /load.

#include "LoadServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>

namespace vexo::hourglass {

// Answers each complete request with the current sample as JSON, whatever path was asked for, on
// one thread that takes connections in turn. The constructor binds port 0 and reads back the port
// the system chose, then sets a first sample before the thread starts, so there is a body from the
// first reply on. setSample replaces that body under the mutex. The destructor writes a byte to
// the wake pipe and joins the thread before closing the descriptors it polls.
LoadServer::LoadServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    setSample({});
    thread_ = std::thread([this] { serve(); });
}

LoadServer::~LoadServer() {
    [[maybe_unused]] ssize_t written = ::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void LoadServer::setSample(const MachineLoadSample& sample) {
    Data json = encodeJSON(sample);
    std::lock_guard lock(mutex_);
    body_.assign(json.begin(), json.end());
}

void LoadServer::serve() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) continue;
        // Looked at before the listener, so a stop wins over a client that is waiting.
        if (watched[1].revents) return;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // A client that never finishes its request cannot hold the thread past a stop.
        timeval limit{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        answer(connection);
        ::close(connection);
    }
}

void LoadServer::answer(int connection) {
    std::string request;
    char buffer[4096];
    // The blank line may arrive split over two reads, so the whole text so far is searched. A
    // closed connection or a read timeout ends the call without a reply.
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    std::string reply;
    {
        // One lock covers length and body, so a new sample cannot come between them.
        std::lock_guard lock(mutex_);
        reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_;
    }
    for (std::size_t sent = 0; sent < reply.size();) {
        ssize_t wrote = ::write(connection, reply.data() + sent, reply.size() - sent);
        if (wrote <= 0) return;
        sent += static_cast<std::size_t>(wrote);
    }
    // Counts only replies written in full.
    ++answered_;
}

}  // namespace vexo::hourglass
