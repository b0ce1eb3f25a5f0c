#pragma once

// The row the welcome's chips are laid out in: children left-aligned in rows, each at its ideal
// size, `spacing` apart along a row and between rows; a child that would pass the width starts a
// new row, one exactly filling it stays. Main thread.

#include "UI/View.h"

#include <vector>

namespace vexo::doorstep {

ui::View FlowRow(std::vector<ui::View> children, double spacing = 8);

}  // namespace vexo::doorstep
