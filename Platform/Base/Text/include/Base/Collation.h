#pragma once

// Locale-aware orders of names (ICU collation with the user's locale, the root order under the
// C locale). Any thread: each thread keeps its own collators.

#include <compare>
#include <string_view>

namespace vexo::base {

// The file manager's name order: case-insensitive, runs of digits compared by their value
// ("file2" < "file10"). Names equal in that order are then ordered by case and finally by their
// bytes, so only identical texts compare equal and every sort gives the same result.
std::strong_ordering compareStandard(std::string_view a, std::string_view b);

// Case-insensitive order without a tie-break: "File" and "file" compare equal, so a stable sort
// keeps them in their original order.
std::weak_ordering compareCaseInsensitive(std::string_view a, std::string_view b);

// For std::sort and ordered containers.
struct StandardLess {
    bool operator()(std::string_view a, std::string_view b) const { return compareStandard(a, b) < 0; }
};
struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const { return compareCaseInsensitive(a, b) < 0; }
};

}  // namespace vexo::base
