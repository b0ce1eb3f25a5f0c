#pragma once

// Reading the text of a JSON number that fits no 64-bit integer and no finite double.

#include <optional>
#include <string_view>

namespace vexo::base {

// The nearest double to a well-formed JSON number: infinite (with its sign) when it overflows,
// zero when it underflows. Nothing when `text` is not exactly one JSON number.
std::optional<double> readOutOfRangeNumber(std::string_view text);

}  // namespace vexo::base
