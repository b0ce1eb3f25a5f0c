#pragma once

// The scroll position a scrolling tab keeps in its view state (TabContext::restorable), under a
// part key such as "scroll": `ScrollOffset`, a plain value (any thread), and the declarative form
// of keeping it, `restoresScroll(content, tab, key)` (main thread). The native form is
// `TabContext::restoresScroll`.
//
// The declarative form binds the scroll view inside `content` to a position and remembers every
// offset it reports; when the content first comes on screen it registers the part, whose save
// gives the last offset seen (nothing while none was) and whose restore asks the scroll view for
// the saved offset, which it takes once its content is laid out.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "UI/Geometry.h"
#include "UI/View.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vexo {

struct VEXO_EXPORT ScrollOffset {
    double x = 0;  // horizontal content offset in points
    double y = 0;  // vertical content offset in points

    static ScrollOffset from(ui::Point point) { return {point.x, point.y}; }
    ui::Point point() const { return {x, y}; }
    friend bool operator==(const ScrollOffset&, const ScrollOffset&) = default;
};

// An object with exactly the keys "x" and "y", both numbers and both required.
VEXO_EXPORT base::Json toJSON(const ScrollOffset& offset);
VEXO_EXPORT void fromJSON(const base::Json& json, ScrollOffset& out);

// Keeps the position of the scroll view inside `content` in the tab's view state under `key`.
VEXO_EXPORT ui::View restoresScroll(ui::View content, std::shared_ptr<TabContext> tab, std::string key);

}  // namespace vexo

template <>
struct std::hash<vexo::ScrollOffset> {
    VEXO_EXPORT std::size_t operator()(const vexo::ScrollOffset& offset) const noexcept;
};
