#pragma once

// A window's size as the tools and the picker write it: whole points joined by "×" (1280×800).

#include "UI/Geometry.h"

#include <string>

namespace reflector {

std::string sizeText(vexo::ui::Size size);

}  // namespace reflector
