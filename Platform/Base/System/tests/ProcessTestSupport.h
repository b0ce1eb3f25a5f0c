// Small helpers shared by the process tests: shell commands, descriptor reads, /proc readings.
#pragma once

#include "Base/Process.h"

#include <poll.h>
#include <unistd.h>
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

namespace vexo::base::testing {

inline ProcessCommand shell(std::string script) { return {.executable = "/bin/sh", .arguments = {"-c", std::move(script)}}; }

inline std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Reads a blocking or non-blocking descriptor to its end.
inline std::string readToEnd(int fd) {
    std::string all;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            all.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd watch{.fd = fd, .events = POLLIN, .revents = 0};
            ::poll(&watch, 1, -1);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return all;
        }
    }
}

// Reads one line from a descriptor, byte by byte, so nothing after it is consumed.
inline std::string readLine(int fd) {
    std::string line;
    char c;
    while (true) {
        ssize_t n = ::read(fd, &c, 1);
        if (n == 1 && c != '\n') line.push_back(c);
        else if (n == 1 || n == 0) return line;
        else if (errno == EAGAIN) {
            pollfd watch{.fd = fd, .events = POLLIN, .revents = 0};
            ::poll(&watch, 1, -1);
        } else if (errno != EINTR) {
            return line;
        }
    }
}

// The fields of a /proc/<pid>/stat line after the command name: [0] is the state, [2] the process
// group, [3] the session.
inline std::vector<std::string> statFields(const std::string& statLine) {
    std::istringstream rest(statLine.substr(statLine.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// True when the process (not necessarily our child) has ended within `limitMs`, or was gone already.
inline bool processEnds(pid_t pid, int limitMs) {
    int fd = ::pidfd_open(pid, 0);
    if (fd < 0) return errno == ESRCH;
    pollfd watch{.fd = fd, .events = POLLIN, .revents = 0};
    bool ended = ::poll(&watch, 1, limitMs) == 1;
    ::close(fd);
    return ended;
}

}  // namespace vexo::base::testing
