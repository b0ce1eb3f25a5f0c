#pragma once

// Rendering kit views under a given theme and colour scheme, and reading colours back.

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"
#include "UI/Environment.h"

namespace vexo::testing {

inline ui::EnvironmentValues themed(const Appearance& appearance, ui::ColorScheme scheme = ui::ColorScheme::light) {
    ui::EnvironmentValues values;
    values.colorScheme = scheme;
    values.set(vexoAppearance, appearance);
    return values;
}

inline ui::RGBA light(const ui::Color& color) { return color.resolve(ui::ColorTraits{false, false}); }
inline ui::RGBA dark(const ui::Color& color) { return color.resolve(ui::ColorTraits{true, false}); }

inline ui::RGBA withAlpha(ui::RGBA rgba, double alpha) {
    rgba.alpha = alpha;
    return rgba;
}

// The system label colour at an opacity, as the hover and selection fills use it.
inline ui::RGBA labelAt(double alpha, bool isDark = false) {
    return withAlpha(ui::Color::system(ui::SystemColor::label).resolve(ui::ColorTraits{isDark, false}), alpha);
}

}  // namespace vexo::testing
