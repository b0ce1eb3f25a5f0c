#pragma once

// Animations as data: how a change is animated (curve, duration, delay, repetition). Views carry
// them (`View::animation`), and state changes made inside `withAnimation` carry the animation to
// the update they cause; the renderer and the tests read them.

#include <cstdint>
#include <functional>
#include <optional>

namespace vexo::ui {

struct Animation {
    enum class Curve : std::uint8_t { linear, easeIn, easeOut, easeInOut, spring, timingCurve };

    Curve curve = Curve::easeInOut;
    double duration = 0.35;
    double delay = 0;
    bool repeatsForever = false;
    // A timing curve's control points (x1, y1, x2, y2), as in a cubic Bézier from (0, 0) to (1, 1).
    double controlPoints[4] = {0, 0, 1, 1};

    static Animation linear(double duration) { return {Curve::linear, duration}; }
    static Animation easeIn(double duration) { return {Curve::easeIn, duration}; }
    static Animation easeOut(double duration) { return {Curve::easeOut, duration}; }
    static Animation easeInOut(double duration) { return {Curve::easeInOut, duration}; }
    static Animation spring(double duration) { return {Curve::spring, duration}; }
    static Animation timingCurve(double x1, double y1, double x2, double y2, double duration) {
        return {Curve::timingCurve, duration, 0, false, {x1, y1, x2, y2}};
    }
    friend bool operator==(const Animation&, const Animation&) = default;
};

// Runs `body`; changes of observed state made in it are animated with `animation`.
void withAnimation(std::optional<Animation> animation, const std::function<void()>& body);
// The animation of the `withAnimation` call running now, if any.
std::optional<Animation> currentAnimation();

}  // namespace vexo::ui
