// Rectangles and insets.

#include "UI/Geometry.h"

#include <algorithm>

namespace vexo::ui {

// Works out inset rectangles, point containment and edge insets, with sizes kept from going
// negative and the far edges left out of a rectangle, so neighbours do not both contain their
// common border.
Rect Rect::insetBy(double dx, double dy) const {
    Rect rect;
    rect.origin = {origin.x + dx, origin.y + dy};
    // Both sides shrink, hence twice the amount: a width of 10 inset by 6 becomes 0, not -2,
    // though the origin still moves by 6.
    rect.size = {std::max(0.0, size.width - 2 * dx), std::max(0.0, size.height - 2 * dy)};
    return rect;
}

bool Rect::contains(Point point) const {
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

EdgeInsets EdgeInsets::on(Edges edges, double length) {
    return {contains(edges, Edges::top) ? length : 0, contains(edges, Edges::leading) ? length : 0,
            contains(edges, Edges::bottom) ? length : 0, contains(edges, Edges::trailing) ? length : 0};
}

EdgeInsets EdgeInsets::operator+(const EdgeInsets& other) const {
    return {top + other.top, leading + other.leading, bottom + other.bottom, trailing + other.trailing};
}

}  // namespace vexo::ui
