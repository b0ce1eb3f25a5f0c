#pragma once

// Points, sizes, rectangles, edge sets, insets and alignments of the view layer. Lengths are in
// points, with the origin at the top-left corner and y growing downwards. Plain values.

#include <cstdint>
#include <limits>

namespace vexo::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    // The rectangle shrunk by `dx` on the left and right and `dy` on the top and bottom (grown
    // when negative). A side never becomes negative.
    Rect insetBy(double dx, double dy) const;
    bool contains(Point point) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A set of edges: `padding(Edges::horizontal, 11)`.
enum class Edges : std::uint8_t {
    top = 1,
    leading = 2,
    bottom = 4,
    trailing = 8,
    horizontal = leading | trailing,
    vertical = top | bottom,
    all = top | leading | bottom | trailing,
};

constexpr Edges operator|(Edges a, Edges b) {
    return static_cast<Edges>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool contains(Edges set, Edges edge) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(edge)) == static_cast<std::uint8_t>(edge);
}

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static EdgeInsets uniform(double length) { return {length, length, length, length}; }
    static EdgeInsets on(Edges edges, double length);
    EdgeInsets operator+(const EdgeInsets& other) const;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class HAlign : std::uint8_t { leading, center, trailing };
enum class VAlign : std::uint8_t { top, center, bottom, firstTextBaseline, lastTextBaseline };

// Where content sits inside a larger space, on both axes.
struct Alignment {
    HAlign horizontal = HAlign::center;
    VAlign vertical = VAlign::center;

    static constexpr Alignment center() { return {}; }
    static constexpr Alignment leading() { return {HAlign::leading, VAlign::center}; }
    static constexpr Alignment trailing() { return {HAlign::trailing, VAlign::center}; }
    static constexpr Alignment top() { return {HAlign::center, VAlign::top}; }
    static constexpr Alignment bottom() { return {HAlign::center, VAlign::bottom}; }
    static constexpr Alignment topLeading() { return {HAlign::leading, VAlign::top}; }
    static constexpr Alignment topTrailing() { return {HAlign::trailing, VAlign::top}; }
    static constexpr Alignment bottomLeading() { return {HAlign::leading, VAlign::bottom}; }
    static constexpr Alignment bottomTrailing() { return {HAlign::trailing, VAlign::bottom}; }
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// A point in a view's own unit square: (0, 0) the top-leading corner, (1, 1) the bottom-trailing.
struct UnitPoint {
    double x = 0.5;
    double y = 0.5;

    static constexpr UnitPoint center() { return {0.5, 0.5}; }
    static constexpr UnitPoint top() { return {0.5, 0}; }
    static constexpr UnitPoint bottom() { return {0.5, 1}; }
    static constexpr UnitPoint leading() { return {0, 0.5}; }
    static constexpr UnitPoint trailing() { return {1, 0.5}; }
    static constexpr UnitPoint topLeading() { return {0, 0}; }
    static constexpr UnitPoint topTrailing() { return {1, 0}; }
    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

}  // namespace vexo::ui
