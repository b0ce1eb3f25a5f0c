#pragma once

// The process in a terminal's foreground: the leader of the terminal's foreground process group,
// read from /proc: its command line (empty for a zombie and for a process inside exec), its short
// name and its working folder.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vexo::core {

struct ForegroundProcess {
    pid_t pid = -1;
    std::vector<std::string> argv;
    std::string name;
    std::optional<std::string> cwd;
};

// Nothing when the terminal has no foreground group or its leader is gone.
std::optional<ForegroundProcess> foregroundProcess(int master);

}  // namespace vexo::core
