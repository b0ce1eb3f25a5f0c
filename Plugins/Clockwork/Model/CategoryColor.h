#pragma once

// The colour of a step category in the theme in effect: triggers green, sources yellow, actions
// blue, logic magenta, from the theme's palette, so it follows theme changes. Any thread.

#include "Model/NodeKind.h"

#include "Kit/Appearance.h"

namespace vexo::clockwork {

ui::Color color(NodeCategory category, const Appearance& appearance);

}  // namespace vexo::clockwork
