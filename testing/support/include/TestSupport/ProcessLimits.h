#pragma once

// Another process's descriptors and processor time, for tests that starve a server of file
// descriptors and check that it does not spin meanwhile.

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace vexo::testing {

// The processor time (user and system) the process has used so far, in seconds.
inline double processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Lowers the process's descriptor limit so that exactly `spare` more descriptors can be opened
// (new descriptors take the lowest free numbers, and none may reach the limit). True when the
// limit was set.
inline bool leaveSpareDescriptors(pid_t pid, int spare) {
    std::set<int> open;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        open.insert(std::stoi(entry.path().filename().string()));
    int number = 0;
    for (int free = 0; free < spare; ++number)
        if (!open.contains(number)) ++free;
    const rlimit limit{static_cast<rlim_t>(number), static_cast<rlim_t>(number)};
    return !open.empty() && ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

}  // namespace vexo::testing
