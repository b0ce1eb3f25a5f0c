#pragma once

// Containers laid out by a layout of their own: the layout works out the container's size and the
// place of each child from the size proposed to the container and the children's ideal sizes (their
// sizes when nothing bounds them). In the driver the ideal sizes are the estimated ones; in the
// browser each child's drawn size and the width the page gives the container replace the estimates
// once the page reports them, and the children are placed again. Main thread.

#include "UI/Export.h"
#include "UI/Geometry.h"
#include "UI/View.h"

#include <memory>
#include <span>
#include <vector>

namespace vexo::ui {

class VEXO_UI_EXPORT CustomLayout {
public:
    virtual ~CustomLayout();
    // The container's size for `proposal` (infinite along an axis nothing bounds), given the
    // children's sizes in their order.
    virtual Size sizeThatFits(Size proposal, std::span<const Size> sizes) const = 0;
    // The top-leading corner of each child, in the children's order, within `bounds` (the size
    // `sizeThatFits` gave, at the container's origin).
    virtual std::vector<Point> placeSubviews(Rect bounds, Size proposal, std::span<const Size> sizes) const = 0;
    // Whether `other` lays out as this one does, so a container built again with it is unchanged;
    // by default only the same layout does.
    virtual bool sameLayout(const CustomLayout& other) const { return &other == this; }
};

// The children, each at its ideal size, where `layout` places them.
View CustomLayoutView(std::shared_ptr<const CustomLayout> layout, std::vector<View> children);

}  // namespace vexo::ui
