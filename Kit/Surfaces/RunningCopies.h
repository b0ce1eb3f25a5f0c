#pragma once

// Which running processes a relaunch of an application asks to quit. Main thread.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexo {

// The copies of the program (an absolute, resolved path) that this user runs as clients of this
// session's window server, never this process.
std::vector<pid_t> runningCopies(const std::string& program);

}  // namespace vexo
