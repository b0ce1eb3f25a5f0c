#pragma once

// Standard base64 (RFC 4648 alphabet, "=" padding). Decoding is strict: no white space, no line
// breaks, no missing padding, no other alphabet. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::base {

std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

// Nothing when the text is not strict standard base64; the empty text decodes to no bytes.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace vexo::base
