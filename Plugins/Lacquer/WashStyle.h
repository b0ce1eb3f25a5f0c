#pragma once

// The one value that says how the window wash looks: the shape and anchor of its fade, its
// strength, the ink pattern over it and how much of it the chrome lets through. Kept by the wash
// model in plug-in storage under "style", drawn by the renderer, compared by the image cache and
// edited by the settings panes. A plain value; any thread.

#include "Kit/Coding.h"

#include <optional>
#include <string_view>

namespace lacquer {

struct WashStyle {
    enum class Shape { flat, linear, glow };
    enum class Anchor { topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight };
    enum class Pattern { none, stipple, grain, hatch, waves, cross, halftone };

    Shape shape = Shape::linear;
    Anchor anchor = Anchor::bottom;
    double strength = 0.04;
    double reach = 1.2;
    double softness = 2.4;
    Pattern pattern = Pattern::waves;
    double spacing = 5.0;
    double angle = 25.0;
    double weight = 0.55;
    double jitter = 0.03;
    double ink = 0.1;
    double cardOpacity = 0.3;
    double cardTint = 0.01;
    double headerTint = 0.02;
    double borderTint = 0.04;

    // Doubles compare numerically, so a style holding NaN equals nothing.
    friend bool operator==(const WashStyle&, const WashStyle&) = default;
};

// The anchor's place in the window's unit square, x to the right and y upward (1 is the top edge).
struct UnitPoint {
    double x;
    double y;
};
UnitPoint point(WashStyle::Anchor anchor);

std::string_view toString(WashStyle::Shape shape);
std::string_view toString(WashStyle::Anchor anchor);
std::string_view toString(WashStyle::Pattern pattern);

// Every key is written. Reading: a value that is not an object, or a double field holding anything
// but a number or null, fails the whole decode; enumerations that are missing, not strings or
// unknown names fall back to their defaults, as missing or null doubles do.
vexo::base::Json toJSON(const WashStyle& style);
void fromJSON(const vexo::base::Json& json, WashStyle& out);

}  // namespace lacquer
