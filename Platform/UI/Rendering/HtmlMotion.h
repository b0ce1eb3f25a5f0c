#pragma once

// The page's motion as CSS: an animation's easing and timing (a spring as a `linear()` easing
// sampled from its own motion, lasting until it settles), the looks a view comes from and goes to
// under a transition (custom properties that the style sheet's enter and leave animations read
// while the page marks the element entering or leaving), symbol effects (a class playing a keyframe
// animation), and the style sheet of all three, which keeps only the fades when the person prefers
// reduced motion.

#include "UI/Animation.h"
#include "UI/SymbolEffect.h"
#include "UI/Transition.h"

#include <string>
#include <string_view>

namespace vexo::ui {

// A CSS easing function ("ease-out", "cubic-bezier(...)", "linear(0,0.12,...,1)").
std::string cssEasing(const Animation& animation);
// A CSS timing: the easing and the time the change takes ("ease-out 0.2s").
std::string cssTiming(const Animation& animation);
// The declarations an element that comes and goes with `transition` under `animation` carries
// beside the attribute `data-motion`.
std::string cssTransition(const Transition& transition, const Animation& animation);
// The class and the declarations of a symbol playing an effect.
std::string_view symbolEffectClass(const SymbolEffect& effect);
std::string cssSymbolEffect(const SymbolEffect& effect);
std::string_view motionStyleSheet();

}  // namespace vexo::ui
