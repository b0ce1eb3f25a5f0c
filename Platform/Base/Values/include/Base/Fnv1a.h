#pragma once

// 32-bit FNV-1a hashes (offset basis 2166136261, prime 16777619). Pure functions, any thread.

#include <cstdint>
#include <string_view>

namespace vexo::base {

// Over bytes: each byte is XORed into the hash, then the hash is multiplied by the prime.
std::uint32_t fnv1a32(std::string_view bytes);

// Over the Unicode scalar values of UTF-8 text: each whole code point is XORed in, then the hash
// is multiplied. An ill-formed UTF-8 sequence counts as U+FFFD.
std::uint32_t fnv1a32Scalars(std::string_view utf8);

}  // namespace vexo::base
