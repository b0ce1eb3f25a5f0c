#pragma once

// When a process started, from /proc: its start in clock ticks after boot (/proc/<pid>/stat) added
// to the boot time (btime in /proc/stat). Any thread.

#include "Base/Dates.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexo::engine {

// Nothing when the process is gone or its record cannot be read.
std::optional<base::Date> processStartTime(pid_t pid);

// The start field (the 22nd) of a /proc/<pid>/stat line; the command name may hold spaces and
// parentheses, so fields are counted from the last ")".
std::optional<std::uint64_t> startTicks(std::string_view statLine);
// The "btime" of /proc/stat: seconds since 1970 at boot.
std::optional<std::int64_t> bootTime(std::string_view procStat);

}  // namespace vexo::engine
