#pragma once

// Gradients: colours blended along a line. A linear gradient runs from its start point to its end
// point, both given as unit points of the bounds it fills (`UnitPoint::top()` to
// `UnitPoint::bottom()`: downwards, whatever the size); the colour is constant along every line at
// right angles to it in those unit coordinates, and before the first stop and after the last one
// is that stop's. A shape filled with one is `Shape::fill(LinearGradient)`. Plain values.

#include "UI/Color.h"
#include "UI/Geometry.h"

#include <vector>

namespace vexo::ui {

struct Gradient {
    struct Stop {
        Color color;
        double location = 0;  // 0 at the start point, 1 at the end point
        friend bool operator==(const Stop&, const Stop&) = default;
    };

    std::vector<Stop> stops;

    // The colours spread evenly from 0 to 1 (one colour: all of it).
    static Gradient colors(std::vector<Color> colors);
    static Gradient stopsAt(std::vector<Stop> stops) { return {std::move(stops)}; }
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

struct LinearGradient {
    Gradient gradient;
    UnitPoint startPoint = UnitPoint::top();
    UnitPoint endPoint = UnitPoint::bottom();
    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

}  // namespace vexo::ui
