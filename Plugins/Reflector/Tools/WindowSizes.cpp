// Window sizes as text.

#include "Tools/WindowSizes.h"

#include <cmath>

namespace reflector {

namespace {

// Writes both sides cut toward zero, 1280.9 by 800 as 1280×800, with 0 for NaN or infinity, whose
// integer cast is undefined.
std::string wholePoints(double value) {
    if (!std::isfinite(value)) return "0";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

}  // namespace

std::string sizeText(vexo::ui::Size size) { return wholePoints(size.width) + "\u00D7" + wholePoints(size.height); }

}  // namespace reflector
