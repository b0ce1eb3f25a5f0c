#pragma once

// Shapes: rectangles, rounded rectangles (with continuous or circular corners), capsules and
// circles, each insettable; as views they are filled (with a colour, a material or a gradient) or
// stroked. Plain values.

#include "UI/Color.h"
#include "UI/Forward.h"
#include "UI/Geometry.h"

#include <cstdint>
#include <vector>

namespace vexo::ui {

enum class CornerStyle : std::uint8_t { continuous, circular };

// The ends of a stroked line: cut at the end (butt), or rounded or squared past it by half the
// width.
enum class LineCap : std::uint8_t { butt, round, square };

// The outline of a shape in a given rectangle: a rectangle with rounded corners.
struct ShapePath {
    Rect rect;
    double cornerRadius = 0;
    friend bool operator==(const ShapePath&, const ShapePath&) = default;
};

// One layer of an outer shadow: the shape grown by `spread`, filled with `color`, moved by
// (`x`, `y`) and blurred by `blur` (a blur of radius blur / 2).
struct ShadowLayer {
    Color color;
    double x = 0;
    double y = 0;
    double blur = 0;
    double spread = 0;

    // A solid outline of `width` round the shape: no offset, no blur, spread `width`.
    static ShadowLayer ring(Color color, double width) { return {std::move(color), 0, 0, 0, width}; }
    friend bool operator==(const ShadowLayer&, const ShadowLayer&) = default;
};

// The visual-effect materials: translucent, blurred backgrounds.
enum class Material : std::uint8_t {
    ultraThin,
    thin,
    regular,
    thick,
    ultraThick,
    sidebar,
    headerView,
    titlebar,
    windowBackground,
    underWindowBackground,
    contentBackground,
    popover,
    hudWindow,
    menu,
};
std::string_view toString(Material material);

struct Shape {
    enum class Kind : std::uint8_t { rectangle, roundedRectangle, capsule, circle };

    Kind kind = Kind::rectangle;
    double cornerRadius = 0;
    CornerStyle style = CornerStyle::continuous;
    // Taken off every edge (added when negative); a rounded rectangle's radius shrinks with it.
    double inset = 0;
    // The part of a circle's outline drawn, as fractions of its length clockwise from its
    // rightmost point (0 to 1: the whole). Only a stroked circle is trimmed.
    double trimFrom = 0;
    double trimTo = 1;

    Shape insetBy(double amount) const;
    // The outline from `from` to `to`, each clamped to 0...1; nothing is drawn when `to` <= `from`.
    Shape trim(double from, double to) const;
    ShapePath path(Rect in) const;

    // As views.
    View fill(Color color) const;
    View fill(Material material) const;
    View fill(LinearGradient gradient) const;
    View stroke(Color color, double lineWidth, LineCap cap = LineCap::butt) const;
    // Stroked inside the shape's edge.
    View strokeBorder(Color color, double lineWidth) const;
    // Only the shadow layers of the shape, drawn outside it (never inside, even under a
    // translucent shape) and clipped `clipOutset` points beyond its bounds. The first layer lies
    // on top. Takes no hits.
    View outerShadow(std::vector<ShadowLayer> layers, double clipOutset) const;

    friend bool operator==(const Shape&, const Shape&) = default;
};

Shape Rectangle();
Shape RoundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::continuous);
Shape Capsule();
Shape Circle();

}  // namespace vexo::ui
