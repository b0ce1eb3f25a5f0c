#pragma once

// A browser's side of the web front for the tests: plain HTTP requests with chosen Host and Origin
// headers, and a WebSocket (Boost.Beast) that keeps what the host sends on a thread of its own, so
// the test's main loop can run meanwhile.

#include "Runtime/MainLoop.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vexo::host::testing {

// Runs the loop until `done` holds, looking at it often: what a page receives on its own thread
// does not wake the loop. False after 20 s.
template <class F>
bool eventually(rt::MainLoop& loop, F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        loop.runUntil(done, std::chrono::milliseconds(10));
    }
    return true;
}

struct HttpAnswer {
    int status = 0;
    std::string head;
    std::string body;
};

// One GET over a fresh connection, with the headers as given (no Origin when absent); with
// `upgrade` it asks for a WebSocket (and should be refused: an accepted one stays open).
inline HttpAnswer httpGet(std::uint16_t port, const std::string& target, const std::string& host,
                          const std::optional<std::string>& origin = std::nullopt, bool upgrade = false) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    HttpAnswer answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" +
                          (origin ? "Origin: " + *origin + "\r\n" : std::string()) +
                          (upgrade ? "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"
                                   : "Connection: close\r\n\r\n");
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    std::size_t split = all.find("\r\n\r\n");
    if (all.size() > 12) answer.status = std::stoi(all.substr(9, 3));
    answer.head = all.substr(0, split);
    if (split != std::string::npos) answer.body = all.substr(split + 4);
    return answer;
}

class FrontClient {
public:
    ~FrontClient() {
        if (ws_) {
            boost::asio::post(io_, [this] {
                boost::beast::error_code ignored;
                ws_->next_layer().close(ignored);
            });
        }
        work_.reset();
        if (thread_.joinable()) thread_.join();
    }

    // The status of the handshake's answer: 101 when the socket is open.
    int open(std::uint16_t port, const std::string& target, const std::string& host,
             const std::optional<std::string>& origin) {
        namespace websocket = boost::beast::websocket;
        ws_.emplace(io_);
        boost::beast::error_code error;
        // A small window, so little waits in the kernel on its way to a page that does not read.
        ws_->next_layer().open(boost::asio::ip::tcp::v4(), error);
        ws_->next_layer().set_option(boost::asio::socket_base::receive_buffer_size(64 * 1024), error);
        ws_->next_layer().connect({boost::asio::ip::make_address_v4("127.0.0.1"), port}, error);
        if (error) return 0;
        ws_->set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (origin) request.set(boost::beast::http::field::origin, *origin);
        }));
        ws_->read_message_max(std::size_t{256} << 20);
        websocket::response_type response;
        ws_->handshake(response, host, target, error);
        if (error) {
            int status = static_cast<int>(response.result_int());
            ws_.reset();
            return status;
        }
        thread_ = std::thread([this] {
            read();
            io_.run();
        });
        return 101;
    }

    void send(std::string text) {
        boost::asio::post(io_, [this, text = std::move(text)] {
            boost::beast::error_code ignored;
            ws_->text(true);
            ws_->write(boost::asio::buffer(text), ignored);
        });
    }

    void sendBinary(std::vector<std::uint8_t> bytes) {
        boost::asio::post(io_, [this, bytes = std::move(bytes)] {
            boost::beast::error_code ignored;
            ws_->binary(true);
            ws_->write(boost::asio::buffer(bytes), ignored);
        });
    }

    // The text messages.
    std::vector<std::string> received() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The binary messages.
    std::vector<std::string> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::size_t bytesReceived() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Holds back reading until resumed, as a slow browser does.
    void pause() { paused_ = true; }
    void resume() {
        paused_ = false;
        boost::asio::post(io_, [this] {
            if (!reading_) read();
        });
    }

private:
    void read() {
        if (paused_) {
            reading_ = false;
            return;
        }
        reading_ = true;
        ws_->async_read(buffer_, [this](boost::beast::error_code error, std::size_t) {
            if (error) {
                std::lock_guard lock(mutex_);
                closed_ = true;
                return;
            }
            {
                std::lock_guard lock(mutex_);
                (ws_->got_text() ? messages_ : frames_).push_back(boost::beast::buffers_to_string(buffer_.data()));
                bytes_ += buffer_.size();
            }
            buffer_.consume(buffer_.size());
            read();
        });
    }

    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
    std::optional<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>> ws_;
    boost::beast::flat_buffer buffer_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::vector<std::string> frames_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
    std::atomic<bool> paused_{false};
    bool reading_ = false;
};

}  // namespace vexo::host::testing
