#pragma once

// The table of the platform's named system colours: one value per appearance family.

#include "UI/Color.h"

namespace vexo::ui::detail {

struct SystemColorValues {
    SystemColor name;
    std::string_view text;  // the platform's name
    RGBA light;
    RGBA dark;
    RGBA lightIncreased;  // increased contrast
    RGBA darkIncreased;
};

const SystemColorValues& systemColorValues(SystemColor name);
std::span<const SystemColorValues> allSystemColors();

}  // namespace vexo::ui::detail
