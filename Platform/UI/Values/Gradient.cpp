// Gradients: even stops from a list of colours.

#include "UI/Gradient.h"

namespace vexo::ui {

Gradient Gradient::colors(std::vector<Color> colors) {
    Gradient gradient;
    const std::size_t count = colors.size();
    for (std::size_t i = 0; i < count; ++i)
        gradient.stops.push_back({std::move(colors[i]), count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0});
    return gradient;
}

}  // namespace vexo::ui
