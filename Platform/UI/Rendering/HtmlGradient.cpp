// Gradients as CSS background images.

#include "UI/Gradient.h"
#include "UI/Html.h"

#include <cmath>
#include <numbers>

namespace vexo::ui {

// A gradient's line runs between two unit points of the box, its colour constant across it in
// the box's unit coordinates. CSS runs its line from edge to edge (or, named by a corner, with
// the colour constant along the other diagonal): a line along an axis or a diagonal is drawn by
// the matching direction, its stops moved to where the points fall on that line. A line at any
// other slant takes the angle it has in a square box.
std::string cssLinearGradient(const LinearGradient& gradient, const ColorTraits& traits) {
    if (gradient.gradient.stops.empty()) return "none";
    const UnitPoint from = gradient.startPoint;
    const UnitPoint to = gradient.endPoint;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    std::string direction;
    double start = 0;
    double end = 1;
    auto along = [&](double a, double b) {
        start = a;
        end = b;
    };
    if (dx == 0 && dy == 0) {
        direction = "to bottom";
        along(from.y, from.y + 1e-6);
    } else if (dx == 0) {
        direction = dy > 0 ? "to bottom" : "to top";
        along(dy > 0 ? from.y : 1 - from.y, dy > 0 ? to.y : 1 - to.y);
    } else if (dy == 0) {
        direction = dx > 0 ? "to right" : "to left";
        along(dx > 0 ? from.x : 1 - from.x, dx > 0 ? to.x : 1 - to.x);
    } else if (std::abs(dx) == std::abs(dy)) {
        direction = std::string("to ") + (dy > 0 ? "bottom " : "top ") + (dx > 0 ? "right" : "left");
        auto position = [&](UnitPoint p) { return ((dx > 0 ? p.x : 1 - p.x) + (dy > 0 ? p.y : 1 - p.y)) / 2; };
        along(position(from), position(to));
    } else {
        // CSS angles run clockwise from upwards.
        const double degrees = std::atan2(dx, -dy) * 180 / std::numbers::pi;
        direction = cssNumber(degrees, 3) + "deg";
        const double length = std::abs(std::sin(degrees * std::numbers::pi / 180)) + std::abs(std::cos(degrees * std::numbers::pi / 180));
        auto position = [&](UnitPoint p) { return ((p.x - 0.5) * dx + (p.y - 0.5) * dy) / std::hypot(dx, dy) / length + 0.5; };
        along(position(from), position(to));
    }
    std::string css = "linear-gradient(" + direction;
    for (const Gradient::Stop& stop : gradient.gradient.stops)
        css += "," + cssColor(stop.color.resolve(traits)) + " " + cssNumber((start + stop.location * (end - start)) * 100, 3) + "%";
    if (gradient.gradient.stops.size() == 1) css += "," + cssColor(gradient.gradient.stops.front().color.resolve(traits)) + " 100%";
    return css + ")";
}

}  // namespace vexo::ui
