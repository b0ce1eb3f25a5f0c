// Paths, stroke styles and display lists of immediate drawing.

#include "UI/Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vexo::ui {

// Paths record their elements in call order, and a display list records filled or stroked paths
// along with repeating patterns. Bounds and SVG text are worked out from the elements on request.
// expanded turns the patterns into ordinary draw commands by shifting copies of their tile, and
// puts the recorded commands after them.
void Path::move(Point to) { elements_.push_back({Element::Kind::move, to, {}, {}}); }

void Path::addLine(Point to) { elements_.push_back({Element::Kind::line, to, {}, {}}); }

void Path::addCurve(Point to, Point control1, Point control2) {
    elements_.push_back({Element::Kind::curve, to, control1, control2});
}

void Path::closeSubpath() { elements_.push_back({Element::Kind::close, {}, {}, {}}); }

Path Path::ellipse(Rect in) {
    // The control distance that makes four cubic curves a close circle.
    constexpr double k = 0.5522847498;
    const double rx = in.size.width / 2, ry = in.size.height / 2;
    const double cx = in.origin.x + rx, cy = in.origin.y + ry;
    Path path;
    // Starts at the middle of the right edge and passes the middles of the maximum-y, left and
    // minimum-y edges in turn. For a 100 by 50 rectangle at the origin it starts at (100, 25), and
    // the first curve ends at (50, 50) with controls near (100, 38.8) and (77.6, 50).
    path.move({cx + rx, cy});
    path.addCurve({cx, cy + ry}, {cx + rx, cy + k * ry}, {cx + k * rx, cy + ry});
    path.addCurve({cx - rx, cy}, {cx - k * rx, cy + ry}, {cx - rx, cy + k * ry});
    path.addCurve({cx, cy - ry}, {cx - rx, cy - k * ry}, {cx - k * rx, cy - ry});
    path.addCurve({cx + rx, cy}, {cx + k * rx, cy - ry}, {cx + rx, cy - k * ry});
    path.closeSubpath();
    return path;
}

// Control points count too, so the box may be larger than the drawn curve but not smaller, since a
// cubic curve stays within the hull of its four points. A path without points gives a zero
// rectangle.
Rect Path::bounds() const {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto include = [&](Point p) {
        // The first point sets all four limits; starting from the zeros instead would stretch the
        // box to the origin.
        if (!any) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            any = true;
            return;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    for (const Element& element : elements_) {
        // A close element carries only a placeholder point, which must not enter the box.
        if (element.kind == Element::Kind::close) continue;
        include(element.point);
        if (element.kind == Element::Kind::curve) {
            include(element.control1);
            include(element.control2);
        }
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

namespace {

void appendNumber(std::string& out, double value) {
    char buffer[32];
    // Writes six significant digits. Tiny remainders of arithmetic and negative zero come out as
    // plain 0 instead of "-0" or an exponent.
    std::snprintf(buffer, sizeof buffer, "%.6g", std::abs(value) < 1e-9 ? 0.0 : value);
    out += buffer;
}

void appendPoint(std::string& out, Point p) {
    appendNumber(out, p.x);
    out += ' ';
    appendNumber(out, p.y);
}

}  // namespace

// Elements are separated by one space: a move to (0, 0), a line to (10, 0) and a close give "M0 0
// L10 0 Z". An empty path gives empty text.
std::string Path::svgData() const {
    std::string out;
    for (const Element& element : elements_) {
        if (!out.empty()) out += ' ';
        switch (element.kind) {
        case Element::Kind::move:
            out += 'M';
            appendPoint(out, element.point);
            break;
        case Element::Kind::line:
            out += 'L';
            appendPoint(out, element.point);
            break;
        case Element::Kind::curve:
            out += 'C';
            // SVG wants both control points before the end point, while the element holds its end
            // point apart in point.
            appendPoint(out, element.control1);
            out += ' ';
            appendPoint(out, element.control2);
            out += ' ';
            appendPoint(out, element.point);
            break;
        case Element::Kind::close: out += 'Z'; break;
        }
    }
    return out;
}

// An empty stroke style is what marks a command as a fill.
void DisplayList::fill(Path path, Color color) { commands_.push_back({std::move(path), std::move(color), std::nullopt}); }

void DisplayList::stroke(Path path, Color color, StrokeStyle style) {
    commands_.push_back({std::move(path), std::move(color), std::move(style)});
}

void DisplayList::pattern(Pattern pattern) { patterns_.push_back(std::move(pattern)); }

namespace {

// Builds a shifted copy and leaves the source as it is, because the same tile path is reused at
// each position.
Path moved(const Path& path, double dx, double dy) {
    Path out;
    for (const Path::Element& element : path.elements()) {
        switch (element.kind) {
        case Path::Element::Kind::move: out.move({element.point.x + dx, element.point.y + dy}); break;
        case Path::Element::Kind::line: out.addLine({element.point.x + dx, element.point.y + dy}); break;
        case Path::Element::Kind::curve:
            out.addCurve({element.point.x + dx, element.point.y + dy}, {element.control1.x + dx, element.control1.y + dy},
                         {element.control2.x + dx, element.control2.y + dy});
            break;
        case Path::Element::Kind::close: out.closeSubpath(); break;
        }
    }
    return out;
}

}  // namespace

// Pattern tiles come before the recorded commands, whatever the order in which they were added.
std::vector<DrawCommand> DisplayList::expanded(Size size) const {
    std::vector<DrawCommand> out;
    for (const Pattern& pattern : patterns_) {
        // A spacing of zero or less would keep the loops below from advancing to the end, and an
        // infinite size would never be reached, so such patterns add nothing.
        if (pattern.spacing.width <= 0 || pattern.spacing.height <= 0) continue;
        if (!std::isfinite(size.width) || !std::isfinite(size.height)) continue;
        // Reduces the origin to less than one spacing while keeping its sign. With a spacing of 10
        // and a width of 30, an origin of 12 starts at 2 and places tiles at 2, 12 and 22; an
        // origin of -3 starts at -3.
        const double firstX = std::fmod(pattern.origin.x, pattern.spacing.width);
        const double firstY = std::fmod(pattern.origin.y, pattern.spacing.height);
        for (double y = firstY; y < size.height; y += pattern.spacing.height)
            for (double x = firstX; x < size.width; x += pattern.spacing.width)
                for (const DrawCommand& command : pattern.tile)
                    out.push_back({moved(command.path, x, y), command.color, command.stroke});
    }
    out.insert(out.end(), commands_.begin(), commands_.end());
    return out;
}

}  // namespace vexo::ui
