#pragma once

// What the gallery tests draw each look on: the content background a window gives its views.

#include "Kit/Appearance.h"

#include <cstdio>
#include <string>

namespace vexo::testing {

// "background:rgb(r,g,b);" for the appearance's content background in the scheme.
inline std::string contentBackground(const Appearance& appearance, ui::ColorScheme scheme) {
    const ui::RGBA background = appearance.colors.contentBackground.resolve(ui::ColorTraits{scheme == ui::ColorScheme::dark, false});
    char style[48];
    std::snprintf(style, sizeof style, "background:rgb(%d,%d,%d);", int(background.red * 255), int(background.green * 255),
                  int(background.blue * 255));
    return style;
}

}  // namespace vexo::testing
