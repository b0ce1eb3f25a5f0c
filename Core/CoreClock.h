#pragma once

// The terminal core's only readings of time: wall-clock milliseconds for the time stamps it
// reports, and the monotonic clock for its uptime and deadlines.

#include <chrono>
#include <cstdint>

namespace vexo::core {

using SteadyTime = std::chrono::steady_clock::time_point;

inline std::chrono::system_clock::time_point wallNow() { return std::chrono::system_clock::now(); }

inline std::int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wallNow().time_since_epoch()).count();
}

inline SteadyTime steadyNow() { return std::chrono::steady_clock::now(); }

}  // namespace vexo::core
