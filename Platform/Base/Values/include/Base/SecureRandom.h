#pragma once

// Random bytes from the kernel (getrandom(2)) for ids, tokens and file names. Any thread.
// A failure throws std::system_error: weak bytes are never handed out instead.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vexo::base {

void secureRandomBytes(std::span<std::uint8_t> out);
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

}  // namespace vexo::base
