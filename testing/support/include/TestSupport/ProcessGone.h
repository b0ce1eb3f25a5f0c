#pragma once

// Whether a process a test did not start (or no longer waits for) has ended.

#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

namespace vexo::testing {

// Ended, or ended and waiting only to be reaped by whoever adopted it.
inline bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (stat.empty()) return true;  // it went meanwhile
    // The state follows the command name, which is in parentheses and may hold spaces.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

}  // namespace vexo::testing
