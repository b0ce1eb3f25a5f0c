/*
 * Feeds callbacks from a listening unix socket into an ordered list of connections. accept() and
 * read() are run by the main loop, so connections and lines appear only while it runs;
 * connection() and lines() drive it themselves until their condition holds. A test therefore first
 * obtains a Connection by its index, in order of acceptance, then passes it to lines(), send() or
 * closeConnection(). Closed connections stay in the list, so indexes, references and collected
 * lines remain valid until destruction.
 */
#pragma once

// A stand-in for the engine's control socket in tests of the host's engine link: it listens on a
// unix socket, accepts connections on the test's main loop, collects the lines each connection
// sends and writes lines back. Main thread.

#include "Base/JsonParser.h"
#include "Runtime/MainLoop.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::host::testing {

class FakeEngine {
public:
    struct Connection {
        int fd = -1;
        // Bytes received after the last newline: the start of a line still to be completed by a
        // later read.
        std::string buffer;
        std::vector<base::Json> lines;
        bool closed = false;
        rt::Off watch;
    };

    FakeEngine(rt::MainLoop& loop, const std::filesystem::path& socket) : loop_(loop) {
        std::filesystem::create_directories(socket.parent_path());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
            throw std::runtime_error("cannot listen on " + socket.string());
        watch_ = loop_.watchReadable(listener_, [this] { accept(); });
    }
    ~FakeEngine() {
        // Watches end before their descriptors are closed, as their callbacks hold pointers into
        // this object. Connections closed earlier are skipped by closeConnection().
        for (auto& connection : connections_) closeConnection(*connection);
        watch_();
        ::close(listener_);
    }

    // Waits (real time, at most 5 s) until the connection exists.
    Connection& connection(std::size_t index) {
        if (!loop_.runUntil([&] { return connections_.size() > index; }))
            throw std::runtime_error("the host did not connect");
        return *connections_[index];
    }
    std::size_t connectionCount() const { return connections_.size(); }

    // Waits until the connection has sent at least `count` lines.
    const std::vector<base::Json>& lines(Connection& connection, std::size_t count) {
        // A closed connection ends the wait too, since it can send no more; the result may then be
        // shorter than `count`, so callers check its size.
        loop_.runUntil([&] { return connection.lines.size() >= count || connection.closed; });
        return connection.lines;
    }

    void send(Connection& connection, const std::string& line) {
        std::string text = line + "\n";
        ::send(connection.fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    void closeConnection(Connection& connection) {
        // A negative fd marks a connection already closed, which makes a second call harmless.
        if (connection.fd < 0) return;
        connection.watch();
        ::close(connection.fd);
        connection.fd = -1;
        connection.closed = true;
    }

private:
    void accept() {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // The callback can keep this pointer because the vector owns connections through
        // unique_ptr: growth moves the owners, not the Connection itself.
        Connection* raw = connection.get();
        connection->watch = loop_.watchReadable(fd, [this, raw] { read(*raw); });
        connections_.push_back(std::move(connection));
    }
    void read(Connection& connection) {
        char chunk[4096];
        ssize_t n = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closeConnection(connection);
            return;
        }
        connection.buffer.append(chunk, static_cast<std::size_t>(n));
        // One read may carry several lines or part of one. With `{"a":1}\n{"b"` in the buffer, the
        // first object is parsed and `{"b"` stays for the next read.
        for (std::size_t end; (end = connection.buffer.find('\n')) != std::string::npos;) {
            connection.lines.push_back(base::parseJson(connection.buffer.substr(0, end)));
            connection.buffer.erase(0, end + 1);
        }
    }

    rt::MainLoop& loop_;
    int listener_ = -1;
    rt::Off watch_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace vexo::host::testing
