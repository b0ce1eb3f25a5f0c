#pragma once

// The name the kernel keeps for a process (/proc/<pid>/comm), empty when unknown.

#include "Base/FileParts.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vexo::windows {

inline std::string processName(std::int32_t pid) {
    if (pid <= 0) return {};
    std::optional<std::string> comm = base::readFileHead("/proc/" + std::to_string(pid) + "/comm", 64);
    if (!comm) return {};
    return comm->substr(0, comm->find('\n'));
}

}  // namespace vexo::windows
