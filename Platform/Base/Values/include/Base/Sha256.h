#pragma once

// SHA-256 digests (OpenSSL libcrypto) and lower-case hexadecimal text. Pure functions, any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexo::base {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view bytes);

// Each byte as two lower-case hexadecimal digits ("%02x"), no separator.
std::string hexLower(std::span<const std::uint8_t> bytes);

}  // namespace vexo::base
