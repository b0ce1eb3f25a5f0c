#pragma once

// The button style of the fired timer's island: a small capsule, dark with light text when
// `primary` (light with dark text in the dark appearance), else a faint one with primary text.

#include "UI/ButtonStyle.h"

namespace vexo::hourglass {

struct IslandButton {
    bool primary = false;

    ui::View makeBody(const ui::ButtonStyleConfiguration& configuration) const;
};

}  // namespace vexo::hourglass
