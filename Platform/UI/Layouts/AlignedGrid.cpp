// A grid of rows whose cells line up in columns, placed by a layout of its own.

#include "UI/AlignedGrid.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace vexo::ui {

// Lays out rows of cells in shared columns. Grid flattens the rows into one list of children and
// keeps just the row lengths, by which GridLayout finds each cell's row and column again.
// sizeThatFits and placeSubviews both work from tracks, so the size and the places agree for the
// same cell sizes; neither looks at the proposal.
View Grid(GridOptions options, std::vector<GridRow> rows) {
    std::vector<std::size_t> lengths;
    std::vector<View> cells;
    for (GridRow& row : rows) {
        lengths.push_back(row.cells.size());
        for (View& cell : row.cells) cells.push_back(std::move(cell));
    }
    return CustomLayoutView(std::make_shared<GridLayout>(options, std::move(lengths)), std::move(cells));
}

GridLayout::GridLayout(GridOptions options, std::vector<std::size_t> rowLengths)
    : options_(options), rowLengths_(std::move(rowLengths)) {}

std::size_t GridLayout::columnCount() const {
    // The longest row decides. Without rows max_element would return the end, which must not be
    // dereferenced.
    return rowLengths_.empty() ? 0 : *std::max_element(rowLengths_.begin(), rowLengths_.end());
}

GridLayout::Tracks GridLayout::tracks(std::span<const Size> sizes) const {
    Tracks tracks{std::vector<double>(columnCount(), 0), std::vector<double>(rowLengths_.size(), 0)};
    std::size_t index = 0;
    // One index runs on through all rows and stops when the sizes run out. Row lengths {2, 1} with
    // widths 30, 50 and 40 give columns of 40 and 50.
    for (std::size_t row = 0; row < rowLengths_.size(); ++row)
        for (std::size_t column = 0; column < rowLengths_[row] && index < sizes.size(); ++column, ++index) {
            tracks.columns[column] = std::max(tracks.columns[column], sizes[index].width);
            tracks.rows[row] = std::max(tracks.rows[row], sizes[index].height);
        }
    return tracks;
}

Size GridLayout::sizeThatFits(Size, std::span<const Size> sizes) const {
    const Tracks t = tracks(sizes);
    auto length = [](const std::vector<double>& lengths, double spacing) {
        // Without this the unsigned size() - 1 would wrap round. Columns of 40 and 50 at spacing 8
        // make 98.
        if (lengths.empty()) return 0.0;
        return std::accumulate(lengths.begin(), lengths.end(), 0.0) + spacing * static_cast<double>(lengths.size() - 1);
    };
    return {length(t.columns, options_.horizontalSpacing), length(t.rows, options_.verticalSpacing)};
}

std::vector<Point> GridLayout::placeSubviews(Rect bounds, Size, std::span<const Size> sizes) const {
    const Tracks t = tracks(sizes);
    std::vector<Point> origins;
    double y = bounds.minY();
    std::size_t index = 0;
    for (std::size_t row = 0; row < rowLengths_.size(); ++row) {
        double x = bounds.minX();
        for (std::size_t column = 0; column < rowLengths_[row] && index < sizes.size(); ++column, ++index) {
            // Not negative, as the column is at least as wide as its cells. A cell of 30 in a
            // column of 40 leaves 10: centred it moves by 5, trailing by 10.
            const double room = t.columns[column] - sizes[index].width;
            const double across = options_.alignment == HAlign::leading ? 0 : options_.alignment == HAlign::trailing ? room : room / 2;
            origins.push_back({x + across, y + (t.rows[row] - sizes[index].height) / 2});
            // Advances by the column's width, not the cell's, which keeps the columns in line from
            // row to row.
            x += t.columns[column] + options_.horizontalSpacing;
        }
        y += t.rows[row] + options_.verticalSpacing;
    }
    return origins;
}

bool GridLayout::sameLayout(const CustomLayout& other) const {
    const auto* grid = dynamic_cast<const GridLayout*>(&other);
    // The cells are not compared, only how they would be placed.
    return grid && grid->options_ == options_ && grid->rowLengths_ == rowLengths_;
}

}  // namespace vexo::ui
