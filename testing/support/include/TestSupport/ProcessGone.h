#pragma once

// Whether a process a test did not start (or no longer waits for) has ended, and which of a
// process group still run.

#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// The processes of the group that have not ended (one waiting to be reaped has), each as its pid
// and command name.
inline std::vector<std::string> processesRunningInGroup(pid_t group) {
    std::vector<std::string> running;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat;
        try {
            std::ifstream in(entry.path() / "stat");
            stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;  // it went as it was read
        }
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;  // it went before
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0, member = 0;
        fields >> state >> parent >> member;
        if (member == group && state != 'Z' && state != 'X') running.push_back(stat.substr(0, close + 1));
    }
    return running;
}

}  // namespace vexo::testing
