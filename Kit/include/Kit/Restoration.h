#pragma once

// The scroll position a scrolling tab keeps in its view state (TabContext::restorable), under a
// part key such as "scroll". A plain value, any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"

#include <cstddef>

namespace vexo {

struct VEXO_EXPORT ScrollOffset {
    double x = 0;  // horizontal content offset in points
    double y = 0;  // vertical content offset in points

    friend bool operator==(const ScrollOffset&, const ScrollOffset&) = default;
};

// An object with exactly the keys "x" and "y", both numbers and both required.
VEXO_EXPORT base::Json toJSON(const ScrollOffset& offset);
VEXO_EXPORT void fromJSON(const base::Json& json, ScrollOffset& out);

}  // namespace vexo

template <>
struct std::hash<vexo::ScrollOffset> {
    VEXO_EXPORT std::size_t operator()(const vexo::ScrollOffset& offset) const noexcept;
};
