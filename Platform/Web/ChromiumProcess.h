#pragma once

// Starts and ends the web engine: Debian's Chromium binary (not its wrapper script), headless, with the
// DevTools protocol on a pipe pair (it reads commands on its descriptor 3 and writes replies and
// events on descriptor 4, each message NUL-terminated), no background traffic, and the given
// profile folder. Its sandbox stays on wherever it can run; names resolve through the system's
// resolver unless the options send every name to loopback (for tests). The child gets its own
// process group, an empty signal mask and default SIGPIPE/SIGTERM. Main thread.

#include "Base/UniqueFd.h"

#include <sys/types.h>

#include <chrono>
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

struct ChromiumOptions {
    bool sandbox = true;           // false: "--no-sandbox"
    bool namesToLoopback = false;  // every host name resolves to 127.0.0.1
};

// Whether Chromium's sandbox can run for this process: Chromium refuses it to root, and without
// the setuid helper it builds the sandbox from user namespaces, which the system may not allow.
bool chromiumSandboxAvailable();

// The command line after the executable.
std::vector<std::string> chromiumArguments(const std::filesystem::path& profile, const ChromiumOptions& options);

// Throws std::runtime_error when the program cannot be started.
ChromiumChild startChromium(const std::filesystem::path& executable, const std::filesystem::path& profile,
                            const ChromiumOptions& options);

// Waits until the Chromium `pid` and every other running process of its group have ended, and reaps
// it: its helpers can go on writing the profile a moment after the browser has gone. What still
// runs after `grace` is killed, so it blocks little more than `grace`. The caller has closed its
// command pipe (Chromium's way out), or killed the group.
void awaitChromiumEnd(pid_t pid, int pidfd, std::chrono::milliseconds grace);

}  // namespace vexo::web
