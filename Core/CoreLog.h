#pragma once

// The server's log: one line per event on standard error, which a started server sends to its
// session's log file. Lines carry the local time and the process id.

#include <string_view>

namespace vexo::core {

void logLine(std::string_view message);

}  // namespace vexo::core
