// Animations as data, a spring's motion, and the animation of the running withAnimation call.

#include "UI/Animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo::ui {

namespace {

thread_local std::optional<Animation> running;

// How close to its end a spring counts as at rest.
constexpr double restTolerance = 0.001;
// No spring is drawn out longer than this, however light its damping.
constexpr double longestSettling = 10;

struct Oscillator {
    double omega;  // the undamped angular frequency
    double zeta;   // the damping ratio
};

Oscillator oscillatorOf(const Animation& spring) {
    const double response = std::max(spring.duration, 1e-3);
    return {2 * std::numbers::pi / response, std::max(spring.dampingFraction, 0.0)};
}

}  // namespace

double Animation::springProgress(double seconds) const {
    if (seconds <= 0) return 0;
    const auto [omega, zeta] = oscillatorOf(*this);
    // The displacement from rest of an oscillator let go at rest one unit away from it.
    double away = 0;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        away = std::exp(-zeta * omega * seconds) *
               (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
    } else if (zeta == 1) {
        away = std::exp(-omega * seconds) * (1 + omega * seconds);
    } else {
        const double root = omega * std::sqrt(zeta * zeta - 1);
        const double slow = -zeta * omega + root;
        const double fast = -zeta * omega - root;
        away = (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
    }
    return 1 - away;
}

double Animation::settlingDuration() const {
    if (curve != Curve::spring) return duration;
    const auto [omega, zeta] = oscillatorOf(*this);
    if (zeta <= 0) return longestSettling;
    // An underdamped spring swings inside the envelope e^(-zeta omega t) / sqrt(1 - zeta^2); an
    // overdamped one's slow mode dies last, and a critically damped one needs a little longer than
    // its exponent says.
    if (zeta < 1)
        return std::min(std::log(1 / (restTolerance * std::sqrt(1 - zeta * zeta))) / (zeta * omega), longestSettling);
    const double rate = omega * (zeta - std::sqrt(zeta * zeta - 1));
    return std::min(1.5 * std::log(1 / restTolerance) / rate, longestSettling);
}

void withAnimation(std::optional<Animation> animation, const std::function<void()>& body) {
    auto previous = running;
    running = animation;
    struct Restore {
        std::optional<Animation>& slot;
        std::optional<Animation> value;
        ~Restore() { slot = value; }
    } restore{running, previous};
    body();
}

std::optional<Animation> currentAnimation() { return running; }

}  // namespace vexo::ui
