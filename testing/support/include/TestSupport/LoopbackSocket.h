#pragma once

// The socket work the tests' small servers and clients share: a listener on 127.0.0.1 with a port
// of the system's choosing, a connection to a port there, and sending a whole message.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vexo::testing {

struct LoopbackListener {
    int fd = -1;
    std::uint16_t port = 0;
};

// Throws with `failure` as its message when no listener can be made.
inline LoopbackListener listenOnLoopback(int backlog, const char* failure) {
    LoopbackListener listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), 0};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, backlog) != 0 ||
        ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(failure);
    listener.port = ntohs(address.sin_port);
    return listener;
}

// A connection to the port on 127.0.0.1 whose reads give up after `silence` seconds without a
// byte; -1 when none could be made.
inline int connectToLoopback(std::uint16_t port, int silence = 10) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{silence, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all of `bytes`, or as much as the peer takes before it goes.
inline void sendWhole(int connection, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace vexo::testing
