#pragma once

// How a view comes and goes when it is inserted into or removed from the tree under an animation:
// the look it starts from when inserted and the look it ends at when removed (opacity, offset and
// a scale about an anchor point of its own bounds), each blended with the view's own look over the
// animation in effect. Without an animation, views appear and disappear at once.

#include "UI/Geometry.h"

namespace vexo::ui {

struct TransitionEffect {
    double opacity = 1;
    double x = 0;
    double y = 0;
    double scale = 1;
    // The point of the view that stays in place while it scales.
    UnitPoint anchor = UnitPoint::center();
    friend bool operator==(const TransitionEffect&, const TransitionEffect&) = default;
};

struct Transition {
    TransitionEffect insertion;
    TransitionEffect removal;

    static Transition opacity() { return {{.opacity = 0}, {.opacity = 0}}; }
    static Transition offset(double x, double y) { return {{.x = x, .y = y}, {.x = x, .y = y}}; }
    // Grows from `scale` of its size when inserted and shrinks to it when removed, `anchor` staying
    // where it is.
    static Transition scale(double scale, UnitPoint anchor = UnitPoint::center()) {
        return {{.scale = scale, .anchor = anchor}, {.scale = scale, .anchor = anchor}};
    }
    static Transition asymmetric(const Transition& insertion, const Transition& removal) {
        return {insertion.insertion, removal.removal};
    }
    // Both at once: opacities and scales multiplied, offsets added; the anchor is the one of the
    // part that scales (this one's when both do).
    Transition combined(const Transition& other) const {
        auto both = [](const TransitionEffect& a, const TransitionEffect& b) {
            return TransitionEffect{a.opacity * b.opacity, a.x + b.x, a.y + b.y, a.scale * b.scale,
                                    a.scale == 1 && b.scale != 1 ? b.anchor : a.anchor};
        };
        return {both(insertion, other.insertion), both(removal, other.removal)};
    }
    friend bool operator==(const Transition&, const Transition&) = default;
};

}  // namespace vexo::ui
