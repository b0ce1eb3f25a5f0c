#pragma once

// A test's reader of another program's output, line by line: each line waits at most a given
// time for the program to write it. The descriptor stays the caller's.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace vexo::testing {

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line without its line feed; nothing when the program ended its output or wrote
    // no whole line within `patience`.
    std::optional<std::string> next(std::chrono::milliseconds patience) {
        for (;;) {
            if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(patience.count())) <= 0) return std::nullopt;
            char chunk[4096];
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

}  // namespace vexo::testing
