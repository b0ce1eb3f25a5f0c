#pragma once

// Starting a program on a new pseudo-terminal: the program leads a session of its own with the
// terminal as its controlling terminal on its standard input, output and error; the caller keeps
// the master side (non-blocking, close-on-exec) and a pidfd to follow and reap the program.
// No fork: posix_spawn with POSIX_SPAWN_SETSID, safe in a threaded program.

#include "UniqueFd.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexo::core {

struct PtySpawn {
    std::vector<std::string> argv;         // argv[0] is looked up on PATH when it has no "/"
    std::string cwd;                       // an existing folder
    std::vector<std::string> environment;  // "NAME=value" entries: the whole environment
    int rows = 24;
    int cols = 80;
};

struct PtyChild {
    UniqueFd master;
    pid_t pid = -1;
    UniqueFd pidfd;
};

// Throws CoreFailure ("spawn-failed") when the terminal or the program cannot be started.
PtyChild spawnOnPty(const PtySpawn& spawn);

// Tells the terminal its new size; the kernel signals the foreground programs (SIGWINCH).
void setPtySize(int master, int rows, int cols);

}  // namespace vexo::core
