#pragma once

// How often a process group is looked at while a program that has exited (or was told to end)
// may still have members left: the run waits on them for its pipes, the kill for its grace.

#include <chrono>

namespace vexo::base {

constexpr std::chrono::milliseconds processGroupCheckInterval{25};

}  // namespace vexo::base
