#pragma once

// Byte buffers from literal text and back, for tests that build or read stored values and tab
// states.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::testing {

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

}  // namespace vexo::testing
