#pragma once

// A grid of rows whose cells line up in columns: each column as wide as its widest cell, each row
// as tall as its tallest, cells at `alignment` across their column and centred down their row. A
// row with fewer cells leaves its last columns empty. The page draws it as a grid of its own, its
// last column giving way (its texts cut) when the place is narrower than the grid. Main thread.

#include "UI/CustomLayout.h"
#include "UI/Export.h"
#include "UI/Geometry.h"
#include "UI/View.h"

#include <cstddef>
#include <vector>

namespace vexo::ui {

struct GridRow {
    std::vector<View> cells;
};

struct GridOptions {
    HAlign alignment = HAlign::center;
    double horizontalSpacing = 8;
    double verticalSpacing = 8;
    friend bool operator==(const GridOptions&, const GridOptions&) = default;
};

View Grid(GridOptions options, std::vector<GridRow> rows);

// The grid's placement of its cells, given in row order; the page reads its options and rows.
class VEXO_UI_EXPORT GridLayout final : public CustomLayout {
public:
    GridLayout(GridOptions options, std::vector<std::size_t> rowLengths);
    Size sizeThatFits(Size proposal, std::span<const Size> sizes) const override;
    std::vector<Point> placeSubviews(Rect bounds, Size proposal, std::span<const Size> sizes) const override;
    bool sameLayout(const CustomLayout& other) const override;

    const GridOptions& options() const { return options_; }
    const std::vector<std::size_t>& rowLengths() const { return rowLengths_; }
    std::size_t columnCount() const;

private:
    struct Tracks {
        std::vector<double> columns;
        std::vector<double> rows;
    };
    Tracks tracks(std::span<const Size> sizes) const;

    GridOptions options_;
    std::vector<std::size_t> rowLengths_;
};

}  // namespace vexo::ui
