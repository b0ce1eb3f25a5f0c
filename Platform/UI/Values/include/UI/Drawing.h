#pragma once

// Immediate drawing: paths of lines, cubic Bézier curves and circles, filled or stroked (width,
// caps, joins, dashes), collected in a display list that a drawing surface (`Canvas`) shows. A
// list may hold a pattern: a small drawing repeated over the whole surface on a grid, which the
// HTML renderer paints as one CSS background rather than a node per repetition. Points are in the
// surface's own coordinates, y growing downwards. Plain values; built on the main thread.

#include "UI/Color.h"
#include "UI/Forward.h"
#include "UI/Geometry.h"
#include "UI/Shape.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexo::ui {

class Path {
public:
    struct Element {
        enum class Kind : std::uint8_t { move, line, curve, close };
        Kind kind = Kind::move;
        Point point;     // where the element ends (none for close)
        Point control1;  // curves only
        Point control2;
        friend bool operator==(const Element&, const Element&) = default;
    };

    void move(Point to);
    void addLine(Point to);
    void addCurve(Point to, Point control1, Point control2);
    void closeSubpath();
    // A circle (an ellipse in a square) as four curves, starting at its rightmost point.
    static Path ellipse(Rect in);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // The smallest rectangle holding every point and control point; zero for an empty path.
    Rect bounds() const;
    // The path as SVG path data ("M1 2 C3 4 5 6 7 8").
    std::string svgData() const;
    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Element> elements_;
};

enum class LineJoin : std::uint8_t { miter, round, bevel };

struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;  // lengths on and off; empty: solid
    double dashPhase = 0;
    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// One path painted: filled with the colour, or stroked with it when a stroke style is given.
struct DrawCommand {
    Path path;
    Color color;
    std::optional<StrokeStyle> stroke;
    friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

// A drawing repeated on a grid over the whole surface: copies of `tile` at `origin` plus every
// whole multiple of `spacing` on each axis. `tile` is drawn about its own origin and must stay
// within half a spacing of it.
struct Pattern {
    Point origin;
    Size spacing;
    std::vector<DrawCommand> tile;
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

class DisplayList {
public:
    void fill(Path path, Color color);
    void stroke(Path path, Color color, StrokeStyle style);
    void pattern(Pattern pattern);

    const std::vector<DrawCommand>& commands() const { return commands_; }
    const std::vector<Pattern>& patterns() const { return patterns_; }
    bool isEmpty() const { return commands_.empty() && patterns_.empty(); }
    // Every command as drawn on a surface of `size`: each pattern's copies, rows first, from the
    // remainder of its origin by its spacing (which keeps the origin's sign) while less than the
    // size, then the list's own commands.
    std::vector<DrawCommand> expanded(Size size) const;
    friend bool operator==(const DisplayList&, const DisplayList&) = default;

private:
    std::vector<Pattern> patterns_;
    std::vector<DrawCommand> commands_;
};

// A drawing surface showing the list. It fills the space it is offered and draws nothing outside
// its bounds.
View Canvas(DisplayList list);

}  // namespace vexo::ui
