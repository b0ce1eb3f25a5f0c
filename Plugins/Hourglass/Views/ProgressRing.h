#pragma once

// A thin ring that fills clockwise from the top: a faint full circle, and over it the part
// `fraction` (clamped to 0 ... 1) in the tint, or secondary while paused. Fills whatever square it
// is given. Used by the toolbar pill and the timer tab's dial.

#include "UI/View.h"

namespace vexo::hourglass {

struct ProgressRing {
    double fraction = 0;
    bool paused = false;
    double lineWidth = 1.5;

    ui::View body() const;
};

}  // namespace vexo::hourglass
