#pragma once

// The platform colours the welcome's views draw with, at the opacities their looks name.

#include "UI/Color.h"

namespace vexo::doorstep {

// The primary label colour at `alpha` (fills, borders and capsules).
inline ui::Color labelAt(double alpha) {
    return ui::Color::system(ui::SystemColor::label).withAlpha(alpha);
}

inline ui::Color secondaryLabel() {
    return ui::Color::system(ui::SystemColor::secondaryLabel);
}

}  // namespace vexo::doorstep
