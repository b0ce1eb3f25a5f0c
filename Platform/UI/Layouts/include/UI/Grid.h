#pragma once

// A lazily built vertical grid with adaptive columns: as many columns as fit the width offered, each
// at least `minimum` and at most `maximum` points wide, `spacing` apart. Cells are made by a closure
// from their index. In a scroll view only the rows in sight are built, with half a viewport more
// above and below (at the end of the content when the scroll view is there or goes there); the rows
// not built count as space at the height of a row measured so far, so the content keeps about its
// size, and scrolling builds them. A list of a million rows costs about what one of a hundred does.
// Give the cells ids (`View::id`) so a cell keeps its state when the order changes. Main thread.

#include "UI/Geometry.h"
#include "UI/View.h"

#include <cstddef>
#include <functional>

namespace vexo::ui {

struct GridColumns {
    double minimum = 0;
    double maximum = 0;  // infinity: no maximum
    double spacing = 8;
    // Above 0: exactly this many columns of equal flexible width, whatever the width offered.
    std::size_t count = 0;
};

struct LazyVGridOptions {
    GridColumns columns;
    HAlign alignment = HAlign::center;
    double spacing = 8;  // between rows
};

View LazyVGrid(LazyVGridOptions options, std::size_t count, std::function<View(std::size_t index)> cell);

// The number of columns that fit `width` (at least one), or the fixed count.
std::size_t gridColumnCount(const GridColumns& columns, double width);

}  // namespace vexo::ui
