#pragma once

// The plain views of a window tab: the background in the theme's content colour, and the shared
// layout of its state screens (a symbol, a title, a message and a row of buttons, centred). Main
// thread.

#include "UI/View.h"

#include <string>
#include <vector>

namespace reflector {

vexo::ui::View MirrorBackground();

vexo::ui::View StateView(std::string symbol, std::string title, std::string message, std::vector<vexo::ui::View> buttons);

}  // namespace reflector
