// Step category colours from the theme's palette.

#include "Model/CategoryColor.h"

namespace vexo::clockwork {

// Maps a step category to its colour in the palette of the given appearance; a value outside the
// four categories falls back to the action blue.
ui::Color color(NodeCategory category, const Appearance& appearance) {
    const AppearancePalette& palette = appearance.palette;
    switch (category) {
    case NodeCategory::trigger: return palette.green;
    case NodeCategory::source: return palette.yellow;
    case NodeCategory::action: return palette.blue;
    case NodeCategory::logic: return palette.magenta;
    }
    return palette.blue;
}

}  // namespace vexo::clockwork
