#pragma once

// Animations as data: how a change is animated (curve, duration, delay, repetition). Views carry
// them (`View::animation`), and state changes made inside `withAnimation` carry the animation to
// the update they cause; the renderer and the tests read them.
//
// A spring is a damped harmonic oscillator released from rest at the start: `response` is the
// period it would swing with undamped, in seconds, and `dampingFraction` how much of the damping
// that stops it without overshoot it has (below 1 it overshoots and settles, 1 or more it creeps
// in). `blendDuration` is how long a spring that replaces a running one blends their speeds.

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
    // A spring's; `duration` holds its response.
    double dampingFraction = 1;
    double blendDuration = 0;

    static Animation linear(double duration) { return {Curve::linear, duration}; }
    static Animation easeIn(double duration) { return {Curve::easeIn, duration}; }
    static Animation easeOut(double duration) { return {Curve::easeOut, duration}; }
    static Animation easeInOut(double duration) { return {Curve::easeInOut, duration}; }
    static Animation spring(double response = 0.5, double dampingFraction = 0.825, double blendDuration = 0) {
        Animation spring{Curve::spring, response};
        spring.dampingFraction = dampingFraction;
        spring.blendDuration = blendDuration;
        return spring;
    }
    static Animation timingCurve(double x1, double y1, double x2, double y2, double duration) {
        return {Curve::timingCurve, duration, 0, false, {x1, y1, x2, y2}};
    }

    // How far a spring has gone from its start to its end after `seconds`: 0 at the start, 1 at
    // rest, above 1 while an underdamped spring overshoots.
    double springProgress(double seconds) const;
    // How long the change takes: a spring's time until it stays within a thousandth of its end
    // (longer than its response, the lighter its damping); the duration of any other curve.
    double settlingDuration() const;

    friend bool operator==(const Animation&, const Animation&) = default;
};

// Runs `body`; changes of observed state made in it are animated with `animation`.
void withAnimation(std::optional<Animation> animation, const std::function<void()>& body);
// The animation of the `withAnimation` call running now, if any.
std::optional<Animation> currentAnimation();

}  // namespace vexo::ui
