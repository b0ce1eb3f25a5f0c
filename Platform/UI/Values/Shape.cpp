// Shapes: insets, outlines, and the views that fill, stroke or shadow them.

#include "UI/Shape.h"

#include "UI/Gradient.h"
#include "UI/ViewNode.h"

#include <algorithm>
#include <array>

namespace vexo::ui {

namespace {

// Turns a shape and a way of painting it into a view. The free functions make a Shape, insetBy and
// trim return changed copies, and each fill, stroke or shadow method packs a copy of the shape
// with its paint into a ShapeContent, which ends here in a const ViewNode. No geometry is computed
// on that way: path() works out the rectangle and corner radius for a given frame when asked.
View shapeView(ShapeContent content) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::shape;
    node->content = std::move(content);
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

}  // namespace

// The enumerator's value is the index, so the names must keep the order in which Material declares
// them.
std::string_view toString(Material material) {
    static constexpr std::array<std::string_view, 14> names{
        "ultraThin", "thin",    "regular",          "thick",   "ultraThick", "sidebar", "headerView",
        "titlebar",  "windowBackground", "underWindowBackground", "contentBackground", "popover", "hudWindow",
        "menu"};
    return names[static_cast<std::size_t>(material)];
}

// Insets add up: insetBy(2).insetBy(3) leaves 5, which path() applies once.
Shape Shape::insetBy(double amount) const {
    Shape shape = *this;
    shape.inset += amount;
    return shape;
}

ShapePath Shape::path(Rect in) const {
    Rect rect = in.insetBy(inset, inset);
    double shortSide = std::min(rect.size.width, rect.size.height);
    switch (kind) {
    case Kind::rectangle: return {rect, 0};
    // The radius shrinks with the inset so that the corners stay concentric: radius 10 inset by 4
    // gives 6, inset by 12 gives 0. Half the short side is the upper limit.
    case Kind::roundedRectangle: return {rect, std::clamp(cornerRadius - inset, 0.0, shortSide / 2)};
    case Kind::capsule: return {rect, shortSide / 2};
    case Kind::circle: {
        // Centres the square in the frame: 100 by 60 at (0, 0) gives a 60 by 60 square at (20, 0)
        // with radius 30.
        Rect square{{rect.minX() + (rect.size.width - shortSide) / 2, rect.minY() + (rect.size.height - shortSide) / 2},
                    {shortSide, shortSide}};
        return {square, shortSide / 2};
    }
    }
    return {rect, 0};
}

View Shape::fill(Color color) const { return shapeView({*this, ShapeContent::Paint::fill, std::move(color)}); }

View Shape::fill(Material material) const {
    ShapeContent content{*this, ShapeContent::Paint::material};
    content.material = material;
    return shapeView(std::move(content));
}

View Shape::fill(LinearGradient gradient) const {
    ShapeContent content{*this, ShapeContent::Paint::gradient};
    content.gradient = std::make_shared<const LinearGradient>(std::move(gradient));
    return shapeView(std::move(content));
}

View Shape::stroke(Color color, double lineWidth, LineCap cap) const {
    ShapeContent content{*this, ShapeContent::Paint::stroke, std::move(color)};
    content.lineWidth = lineWidth;
    content.lineCap = cap;
    return shapeView(std::move(content));
}

View Shape::strokeBorder(Color color, double lineWidth) const {
    ShapeContent content{*this, ShapeContent::Paint::strokeBorder, std::move(color)};
    content.lineWidth = lineWidth;
    return shapeView(std::move(content));
}

View Shape::outerShadow(std::vector<ShadowLayer> layers, double clipOutset) const {
    ShapeContent content{*this, ShapeContent::Paint::outerShadow};
    content.shadows = std::make_shared<const std::vector<ShadowLayer>>(std::move(layers));
    content.clipOutset = clipOutset;
    // Unlike the other paints, the shadow's view has hit testing turned off.
    return shapeView(std::move(content)).allowsHitTesting(false);
}

Shape Rectangle() { return Shape{}; }

Shape RoundedRectangle(double cornerRadius, CornerStyle style) {
    return Shape{Shape::Kind::roundedRectangle, cornerRadius, style, 0};
}

Shape Capsule() { return Shape{Shape::Kind::capsule}; }

Shape Shape::trim(double from, double to) const {
    Shape trimmed = *this;
    // The ends are clamped one by one, so trim(-0.5, 2) gives 0 to 1; they are not put in order.
    trimmed.trimFrom = std::clamp(from, 0.0, 1.0);
    trimmed.trimTo = std::clamp(to, 0.0, 1.0);
    return trimmed;
}

Shape Circle() { return Shape{Shape::Kind::circle}; }

}  // namespace vexo::ui
