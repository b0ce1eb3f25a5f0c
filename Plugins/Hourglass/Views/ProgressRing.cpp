// The progress ring's two strokes.

#include "Views/ProgressRing.h"

#include "UI/Shape.h"
#include "UI/Views.h"

#include <algorithm>
#include <cmath>

namespace vexo::hourglass {

using namespace ui;

View ProgressRing::body() const {
    const EnvironmentValues& values = env();
    Color fill = paused ? Color::system(SystemColor::secondaryLabel)
                        : values.tint.value_or(Color::system(SystemColor::controlAccent));
    double part = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    // A trimmed circle starts at its rightmost point: a quarter turn back starts it at the top.
    return ZStack({Circle().stroke(Color::system(SystemColor::label).opacity(0.15), lineWidth, LineCap::butt),
                   Circle().trim(0, part).stroke(fill, lineWidth, LineCap::round).rotationEffect(-90)});
}

}  // namespace vexo::hourglass
