#pragma once

// The colour of what a wire carries, for wires and port sockets: pulses in the theme's text colour
// at 75 %, folders in its yellow, texts in its blue. Read from the theme in effect each time, so it
// follows theme changes. Any thread.

#include "Model/NodeKind.h"

#include "Kit/Appearance.h"

namespace vexo::clockwork {

ui::Color color(NodeFlow flow, const Appearance& appearance);

}  // namespace vexo::clockwork
