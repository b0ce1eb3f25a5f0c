#pragma once

// A small web server on 127.0.0.1 for tests and benchmarks of web pages: it serves the pages it
// was given by path (404 for any other), one request per connection, records the paths asked
// for and the requests' heads, and stops when destroyed. Each connection has a thread of its own, so a connection the
// browser opens ahead of time and never uses holds up no other.

#include "TestSupport/LoopbackSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo::testing {

class PageServer {
public:
    struct Page {
        std::string body;
        std::string contentType = "text/html; charset=utf-8";
        std::string headers;  // extra header lines, each ending in "\r\n"
        // Kept by no cache unless a test says otherwise (a page the back-forward cache may keep, say).
        std::string cacheControl = "no-store";
    };

    explicit PageServer(std::map<std::string, Page> pages) : pages_(std::move(pages)) {
        LoopbackListener listener = listenOnLoopback(16, "Cannot start the page server");
        listener_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this] { serve(); });
    }
    ~PageServer() {
        stopping_ = true;
        thread_.join();
        for (std::thread& connection : connections_) connection.join();
        ::close(listener_);
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" and the path.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    // The request line and header lines of each request, in the order they came.
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            connections_.emplace_back([this, connection] {
                answer(connection);
                ::close(connection);
            });
        }
    }

    void answer(int connection) {
        std::string data;
        char buffer[8192];
        while (data.find("\r\n\r\n") == std::string::npos) {
            pollfd ready{connection, POLLIN, 0};
            if (stopping_ || ::poll(&ready, 1, 100) < 0) return;
            if (!(ready.revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t first = data.find(' ');
        std::size_t second = data.find(' ', first + 1);
        std::string target = data.substr(first + 1, second - first - 1);
        std::string path = target.substr(0, target.find('?'));
        std::string response;
        {
            std::lock_guard lock(mutex_);
            requested_.push_back(path);
            heads_.push_back(data.substr(0, data.find("\r\n\r\n")));
            auto found = pages_.find(path);
            if (found == pages_.end()) {
                response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                const Page& page = found->second;
                response = "HTTP/1.1 200 OK\r\nContent-Type: " + page.contentType + "\r\nContent-Length: " +
                           std::to_string(page.body.size()) + "\r\nCache-Control: " + page.cacheControl + "\r\n" + page.headers +
                           "Connection: close\r\n\r\n" + page.body;
            }
        }
        sendWhole(connection, response);
    }

    std::map<std::string, Page> pages_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requested_;
    std::vector<std::string> heads_;
    std::vector<std::thread> connections_;  // touched by the accepting thread only, then joined
    std::thread thread_;
};

}  // namespace vexo::testing
