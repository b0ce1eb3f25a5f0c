// Decoding bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexo::base {

// Well-formed UTF-8 comes back unchanged; each maximal ill-formed subpart (as the Unicode standard
// defines it: the longest prefix of a valid sequence, or one byte) becomes one U+FFFD.
std::string repairUtf8(std::string_view bytes);
std::string repairUtf8(std::span<const std::uint8_t> bytes);

}  // namespace vexo::base
