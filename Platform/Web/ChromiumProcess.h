#pragma once

// Starts the web engine: Debian's Chromium binary (not its wrapper script), headless, with the
// DevTools protocol on a pipe pair (it reads commands on its descriptor 3 and writes replies and
// events on descriptor 4, each message NUL-terminated), every network look-up outside loopback
// refused, and the given profile folder. The child gets its own process group, an empty signal
// mask and default SIGPIPE/SIGTERM. Main thread.

#include "Base/UniqueFd.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexo::web {

struct ChromiumChild {
    pid_t pid = -1;
    base::UniqueFd pidfd;
    base::UniqueFd commands;  // ours to write
    base::UniqueFd messages;  // ours to read, non-blocking
};

// The command line after the executable.
std::vector<std::string> chromiumArguments(const std::filesystem::path& profile);

// Throws std::runtime_error when the program cannot be started.
ChromiumChild startChromium(const std::filesystem::path& executable, const std::filesystem::path& profile);

}  // namespace vexo::web
