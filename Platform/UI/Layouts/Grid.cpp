// The lazy adaptive grid: its node and how many columns fit a width.

#include "UI/Grid.h"

#include "UI/ViewNode.h"

#include <algorithm>
#include <cmath>

namespace vexo::ui {

// Packs the options, the count and the cell closure into a node without making a cell, and works
// out how many columns fit a width.
View LazyVGrid(LazyVGridOptions options, std::size_t count, std::function<View(std::size_t)> cell) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::grid;
    node->content = GridContent{options.columns.minimum, options.columns.maximum, options.columns.spacing,
                                options.spacing,         options.alignment,       count,
                                std::move(cell),         options.columns.count};
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

std::size_t gridColumnCount(const GridColumns& columns, double width) {
    if (columns.count > 0) return columns.count;
    if (!std::isfinite(width) || columns.minimum <= 0) return 1;
    // n columns have n - 1 gaps, so one spacing is added to the width: 320 with minimum 100 and
    // spacing 8 gives 328 / 108, rounded down to 3.
    double fits = std::floor((width + columns.spacing) / (columns.minimum + columns.spacing));
    return static_cast<std::size_t>(std::max(1.0, fits));
}

}  // namespace vexo::ui
