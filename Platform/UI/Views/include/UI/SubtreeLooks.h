#pragma once

// Looks a view sets for everything inside it, kept in the environment: digits of one width, texts
// struck through, a colour scheme fixed whatever the window's, scroll indicators shown or hidden,
// and an effect that moves the symbols. The view modifiers (View.h) write them, or `environment(key, value)` where no modifier
// does; texts, colours and scroll views read them where they are drawn.

#include "UI/Environment.h"
#include "UI/View.h"

#include <optional>

namespace vexo::ui {

extern const EnvironmentKey<bool> monospacedDigitKey;
// Texts drawn with a line through them: `environment(strikethroughKey, done)`.
extern const EnvironmentKey<bool> strikethroughKey;
// The scheme a subtree is fixed to; none where it follows the window.
extern const EnvironmentKey<std::optional<ColorScheme>> fixedColorSchemeKey;
extern const EnvironmentKey<ScrollIndicatorVisibility> scrollIndicatorsKey;
// The effect the symbols inside play, with the value that plays it; none by default.
extern const EnvironmentKey<std::optional<TriggeredSymbolEffect>> symbolEffectKey;

}  // namespace vexo::ui
