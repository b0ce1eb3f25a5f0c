#pragma once

// How a view comes and goes when it is inserted into or removed from the tree under an animation:
// the look it starts from when inserted and the look it ends at when removed (opacity and offset),
// each blended with the view's own look over the animation in effect. Without an animation, views
// appear and disappear at once.

namespace vexo::ui {

struct TransitionEffect {
    double opacity = 1;
    double x = 0;
    double y = 0;
    friend bool operator==(const TransitionEffect&, const TransitionEffect&) = default;
};

struct Transition {
    TransitionEffect insertion;
    TransitionEffect removal;

    static Transition opacity() { return {{0, 0, 0}, {0, 0, 0}}; }
    static Transition offset(double x, double y) { return {{1, x, y}, {1, x, y}}; }
    static Transition asymmetric(const Transition& insertion, const Transition& removal) {
        return {insertion.insertion, removal.removal};
    }
    // Both at once: opacities multiplied, offsets added.
    Transition combined(const Transition& other) const {
        auto both = [](const TransitionEffect& a, const TransitionEffect& b) {
            return TransitionEffect{a.opacity * b.opacity, a.x + b.x, a.y + b.y};
        };
        return {both(insertion, other.insertion), both(removal, other.removal)};
    }
    friend bool operator==(const Transition&, const Transition&) = default;
};

}  // namespace vexo::ui
