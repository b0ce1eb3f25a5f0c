/*
 * A single background thread polls the listener, takes one connection at a time, reads a request,
 * records it and sends the reply. The test's thread queues answers and reads the record meanwhile;
 * one mutex guards both lists. An answer has to be queued before the request it is meant for has
 * been read, or that request gets the default one. A request is recorded before its reply starts,
 * so a client that holds a reply will find its request in the record.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: it answers each request with the
// next scripted answer (200 with an empty body when none is left), closes the connection, and
// records what it received. An answer may trickle out a byte at a time or never come. It stops
// when destroyed.

#include "TestSupport/LoopbackSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo::testing {

class LoopbackServer {
public:
    struct Received {
        std::string method;
        std::string target;
        std::vector<std::string> headerLines;  // "Name: value", as sent
        std::string body;

        // Compares whole lines exactly, case and spacing included: "accept: text/html" does not
        // match a sent "Accept: text/html".
        bool hasHeader(const std::string& line) const {
            for (const std::string& header : headerLines)
                if (header == line) return true;
            return false;
        }
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds pause{0};  // between the bytes of the body
        bool stall = false;                  // no reply at all: the connection is held until the end
        std::vector<std::string> headers;    // further "Name: value" lines, such as a Location
    };

    // The thread starts last, because serve() reads the listener's descriptor without a lock.
    LoopbackServer() {
        LoopbackListener listener = listenOnLoopback(8, "Cannot start the loopback server");
        listener_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this] { serve(); });
    }
    // The flag must be set before the join, or serve() would never end; the listener is closed
    // only once no thread polls it.
    ~LoopbackServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void answer(Answer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    // Returns a copy, so the caller can walk it without the lock while further requests arrive.
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            // The 20 ms limit lets an idle loop look at the stop flag again.
            if (::poll(&ready, 1, 20) <= 0) continue;
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            handle(connection);
            ::close(connection);
        }
    }

    void handle(int connection) {
        std::string data;
        char buffer[65536];
        std::size_t headerEnd;
        // The head may arrive in several pieces. A client that leaves before the blank line is not
        // recorded and uses up no answer.
        while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        Received request;
        std::size_t lineEnd = data.find("\r\n");
        std::string requestLine = data.substr(0, lineEnd);
        std::size_t space = requestLine.find(' ');
        request.method = requestLine.substr(0, space);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so 6 - 3 - 1 = 2 characters are taken
        // from 4: "/a".
        request.target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
        std::size_t contentLength = 0;
        for (std::size_t at = lineEnd + 2; at < headerEnd;) {
            std::size_t end = data.find("\r\n", at);
            std::string line = data.substr(at, end - at);
            request.headerLines.push_back(line);
            std::string lower = line;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // 15 is the length of "content-length:"; stoul skips the space after it. Only the copy
            // is lowered, so the record keeps the client's spelling.
            if (lower.starts_with("content-length:")) contentLength = std::stoul(line.substr(15));
            at = end + 2;
        }
        // The last read may have brought the start of the body along with the head.
        request.body = data.substr(headerEnd + 4);
        while (request.body.size() < contentLength) {
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.body.append(buffer, static_cast<std::size_t>(n));
        }
        Answer answer;
        {
            // Held only for this exchange, so the test can call received() or answer() while a
            // reply stalls or trickles.
            std::lock_guard lock(mutex_);
            received_.push_back(request);
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
        }
        if (answer.stall) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Answer\r\nContent-Type: " +
                           answer.contentType + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                           "\r\nConnection: close\r\n";
        for (const std::string& line : answer.headers) head += line + "\r\n";
        head += "\r\n";
        if (answer.pause.count() == 0) return sendWhole(connection, head + answer.body);
        sendWhole(connection, head);
        for (char byte : answer.body) {
            // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE that would
            // end the test process.
            if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1) return;  // the client has gone
            std::this_thread::sleep_for(answer.pause);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<Received> received_;
    std::thread thread_;
};

}  // namespace vexo::testing
