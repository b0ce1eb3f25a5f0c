// Animations, transitions and symbol effects as CSS, and the style sheet that plays them.

#include "HtmlMotion.h"

#include "UI/Html.h"

#include <algorithm>
#include <cmath>

namespace vexo::ui {

namespace {

// Enough points that the straight pieces between them follow a spring's swings smoothly.
constexpr int springSamples = 40;

std::string springEasing(const Animation& spring) {
    const double settled = spring.settlingDuration();
    std::string points = "linear(0";
    for (int i = 1; i < springSamples; ++i)
        points += "," + cssNumber(spring.springProgress(settled * i / springSamples), 4);
    return points + ",1)";
}

// A look as a CSS transform: the offset, then the scale; "none" for the view's own.
std::string transformOf(const TransitionEffect& effect) {
    std::string transform;
    if (effect.x != 0 || effect.y != 0) transform = "translate(" + cssNumber(effect.x) + "px," + cssNumber(effect.y) + "px)";
    if (effect.scale != 1) transform += std::string(transform.empty() ? "" : " ") + "scale(" + cssNumber(effect.scale) + ")";
    return transform.empty() ? "none" : transform;
}

std::string originOf(const TransitionEffect& effect) {
    return cssNumber(effect.anchor.x * 100) + "% " + cssNumber(effect.anchor.y * 100) + "%";
}

// The page marks an element coming in "vx-entering" and one going out "vx-leaving" (and keeps it
// until its animation ends); the element's custom properties say from and to which look. A person
// who prefers reduced motion sees the fades only, and no symbol jumps. A symbol's effect plays while
// the page marks it "vx-playing".
constexpr std::string_view motionSheet = R"CSS(
[data-motion].vx-entering{animation:vx-enter var(--vx-motion-time,0s) var(--vx-motion-easing,ease) var(--vx-motion-delay,0s) both;transform-origin:var(--vx-in-origin,50% 50%)}
[data-motion].vx-leaving{animation:vx-leave var(--vx-motion-time,0s) var(--vx-motion-easing,ease) var(--vx-motion-delay,0s) both;transform-origin:var(--vx-out-origin,50% 50%);pointer-events:none}
@keyframes vx-enter{from{opacity:var(--vx-in-opacity,1);transform:var(--vx-in-transform,none)}}
@keyframes vx-leave{to{opacity:var(--vx-out-opacity,1);transform:var(--vx-out-transform,none)}}
@keyframes vx-enter-fade{from{opacity:var(--vx-in-opacity,1)}}
@keyframes vx-leave-fade{to{opacity:var(--vx-out-opacity,1)}}
.vx-bounce.vx-playing{animation:vx-bounce .5s cubic-bezier(.3,0,.3,1) var(--vx-repeat,1);transform-origin:50% 100%}
@keyframes vx-bounce{0%,100%{transform:none}30%{transform:translateY(-22%) scale(1.12)}55%{transform:translateY(4%) scale(.96)}75%{transform:translateY(-4%) scale(1.02)}}
@media (prefers-reduced-motion:reduce){[data-motion].vx-entering{animation-name:vx-enter-fade}[data-motion].vx-leaving{animation-name:vx-leave-fade}.vx-bounce.vx-playing{animation:none}}
)CSS";

}  // namespace

std::string cssEasing(const Animation& animation) {
    switch (animation.curve) {
    case Animation::Curve::linear: return "linear";
    case Animation::Curve::easeIn: return "ease-in";
    case Animation::Curve::easeOut: return "ease-out";
    case Animation::Curve::timingCurve: {
        const double* p = animation.controlPoints;
        return "cubic-bezier(" + cssNumber(p[0]) + "," + cssNumber(p[1]) + "," + cssNumber(p[2]) + "," + cssNumber(p[3]) + ")";
    }
    case Animation::Curve::spring: return springEasing(animation);
    case Animation::Curve::easeInOut: break;
    }
    return "ease-in-out";
}

std::string cssTiming(const Animation& animation) {
    return cssEasing(animation) + " " + cssNumber(animation.settlingDuration(), 3) + "s";
}

std::string cssTransition(const Transition& transition, const Animation& animation) {
    std::string style = "--vx-in-opacity:" + cssNumber(transition.insertion.opacity) +
                        ";--vx-in-transform:" + transformOf(transition.insertion) +
                        ";--vx-in-origin:" + originOf(transition.insertion) +
                        ";--vx-out-opacity:" + cssNumber(transition.removal.opacity) +
                        ";--vx-out-transform:" + transformOf(transition.removal) +
                        ";--vx-out-origin:" + originOf(transition.removal) +
                        ";--vx-motion-time:" + cssNumber(animation.settlingDuration(), 3) +
                        "s;--vx-motion-easing:" + cssEasing(animation) + ";";
    if (animation.delay > 0) style += "--vx-motion-delay:" + cssNumber(animation.delay) + "s;";
    return style;
}

std::string_view symbolEffectClass(const SymbolEffect& effect) {
    switch (effect.kind) {
    case SymbolEffect::Kind::bounce: return "vx-bounce";
    }
    return "vx-bounce";
}

std::string cssSymbolEffect(const SymbolEffect& effect) {
    return "--vx-repeat:" + std::to_string(std::max(effect.repeatCount, 1)) + ";";
}

std::string_view motionStyleSheet() { return motionSheet; }

}  // namespace vexo::ui
