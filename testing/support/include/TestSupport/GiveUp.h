#pragma once

// How long a test waits for a condition before it gives up. Generous on purpose: a loaded machine
// never comes near it, so reaching it means the condition never came. A give-up, never a margin a
// test relies on.

#include <chrono>

namespace vexo::testing {

inline constexpr std::chrono::milliseconds kGiveUp{std::chrono::seconds{60}};

}  // namespace vexo::testing
