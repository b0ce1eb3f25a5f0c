#pragma once

// A fast 128-bit fingerprint of bytes (XXH3), for naming content that may be large: the same
// bytes always give the same fingerprint. Not a cryptographic digest: use sha256 where a peer may
// forge collisions that matter. Pure functions, any thread.

#include <array>
#include <cstdint>
#include <string_view>

namespace vexo::base {

using ContentHash = std::array<std::uint8_t, 16>;

ContentHash contentHash(std::string_view bytes);

}  // namespace vexo::base
