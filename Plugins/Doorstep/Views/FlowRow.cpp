// The wrapping row of chips, as a layout of its own over the children's ideal sizes.

#include "Views/FlowRow.h"

#include "UI/CustomLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vexo::doorstep {

namespace {

// Lays children out in wrapping rows. Measuring and placing both ask place() for each child's
// position using the proposed width, so the reported size and the final positions agree; placing
// only adds the origin of the bounds.
class FlowLayout final : public ui::CustomLayout {
public:
    explicit FlowLayout(double spacing) : spacing_(spacing) {}

    ui::Size sizeThatFits(ui::Size proposal, std::span<const ui::Size> sizes) const override {
        ui::Size size;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const ui::Point at = place(proposal.width, sizes, i);
            size.width = std::max(size.width, at.x + sizes[i].width);
            size.height = std::max(size.height, at.y + sizes[i].height);
        }
        return size;
    }

    std::vector<ui::Point> placeSubviews(ui::Rect bounds, ui::Size proposal, std::span<const ui::Size> sizes) const override {
        std::vector<ui::Point> origins;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const ui::Point at = place(proposal.width, sizes, i);
            origins.push_back({bounds.origin.x + at.x, bounds.origin.y + at.y});
        }
        return origins;
    }

    // A layout of another type makes the cast null and compares as different.
    bool sameLayout(const ui::CustomLayout& other) const override {
        const auto* flow = dynamic_cast<const FlowLayout*>(&other);
        return flow && flow->spacing_ == spacing_;
    }

private:
    // Where child `index` lies when the rows are filled up to `width` (unbounded when not finite).
    ui::Point place(double width, std::span<const ui::Size> sizes, std::size_t index) const {
        // Replays the rows from the first child on each call. `index` must be below sizes.size(),
        // as the loop has no other end. With width 100, spacing 8 and children 40, 40 and 30 wide
        // and 32 high, they land at (0,0), (48,0) and (0,40).
        const double limit = std::isfinite(width) ? width : HUGE_VAL;
        double x = 0, y = 0, rowHeight = 0;
        for (std::size_t i = 0;; ++i) {
            // Without x > 0, a child wider than the limit would leave an empty row above itself
            // when it comes first.
            if (x > 0 && x + sizes[i].width > limit) {
                x = 0;
                y += rowHeight + spacing_;
                rowHeight = 0;
            }
            if (i == index) return {x, y};
            x += sizes[i].width + spacing_;
            rowHeight = std::max(rowHeight, sizes[i].height);
        }
    }

    double spacing_;
};

}  // namespace

ui::View FlowRow(std::vector<ui::View> children, double spacing) {
    return ui::CustomLayoutView(std::make_shared<FlowLayout>(spacing), std::move(children));
}

}  // namespace vexo::doorstep
