// Ideal sizes of elements: text estimated from its characters, stacks from their children.

#include "UI/Layout.h"

#include "Base/Graphemes.h"
#include "UI/CustomLayout.h"
#include "UI/NativeView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo::ui {

namespace {

// Estimates how large elements want to be and where they lie, from character counts and child
// sizes. idealSize takes the bare content's size from contentSize, which calls back into idealSize
// for children, and then applies the modifiers outwards; offeredInside walks the same modifiers
// inwards to find the room left for the content. originIn climbs to an ancestor and adds up the
// sizes of earlier siblings, so its spacing and spacer rules have to agree with contentSize. Sizes
// are cached on the element, so the values they depend on, such as the offered size, must be in
// place beforehand.
constexpr double standardSpacing = 8;

// A stack lays out the children of groups inside it as its own.
void flatten(const Element& element, std::vector<const Element*>& out) {
    for (const Element* child : element.children()) {
        // A group with modifiers stays a single child, since its padding or frame applies to it as
        // a whole.
        if (child->kind() == NodeKind::group && child->modifierCount() == 0) flatten(*child, out);
        else out.push_back(child);
    }
}

// The rows of a grid: its cells in rows of its column count.
std::vector<double> gridRowHeights(const Element& element) {
    // Each row is as tall as its tallest cell: heights 10, 20, 5, 8 and 30 in two columns give
    // rows of 20, 8 and 30.
    std::vector<double> rows;
    // A column count of 0 becomes 1, which keeps the modulo below from dividing by zero.
    std::size_t perRow = std::max<std::size_t>(1, element.gridColumns());
    auto cells = element.children();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i % perRow == 0) rows.push_back(0);
        rows.back() = std::max(rows.back(), idealSize(*cells[i]).height);
    }
    return rows;
}

// A finite offered width is taken whole. Otherwise the columns count at their maximum width, or at
// their minimum when the maximum is infinite: three columns of 100 with spacing 10 need 320.
Size gridSize(const Element& element) {
    const auto& grid = std::get<GridContent>(element.node().content);
    auto perRow = static_cast<double>(std::max<std::size_t>(1, element.gridColumns()));
    const double widest = std::isfinite(grid.maximum) ? grid.maximum : grid.minimum;
    double width = std::isfinite(element.offeredSize().width) ? element.offeredSize().width
                                                               : perRow * widest + (perRow - 1) * grid.spacing;
    // The lead goes before the first row and the rest after the last, each with one row gap. Lead
    // 50, rows 20 and 30, rest 40 and row spacing 5 give 55 + 20 + 35 + 45 = 155.
    double height = element.gridLead() > 0 ? element.gridLead() + grid.rowSpacing : 0;
    std::vector<double> rows = gridRowHeights(element);
    for (std::size_t i = 0; i < rows.size(); ++i) height += (i ? grid.rowSpacing : 0) + rows[i];
    if (element.gridRest() > 0) height += grid.rowSpacing + element.gridRest();
    return {width, height};
}

// Size of the content alone, before padding and frames. A kind without a case of its own, such as
// a spacer outside a stack's loop, measures as zero.
Size contentSize(const Element& element) {
    switch (element.kind()) {
    case NodeKind::text: {
        Font font = element.environment().effectiveFont();
        const auto& text = std::get<TextContent>(element.node().content).text;
        // Graphemes are counted rather than bytes, so a multi-byte character has one width. Five
        // characters at size 10 in a proportional design give 27.5 by 12; the height is one line
        // whatever the text holds.
        return {static_cast<double>(base::graphemeCount(text)) * characterWidth(font), font.size * 1.2};
    }
    case NodeKind::symbol: {
        double size = element.environment().effectiveFont().size;
        return {size, size};
    }
    case NodeKind::stack:
        if (std::get<StackContent>(element.node().content).layout) return customPlacement(element).size;
        // Stacks without a custom layout share the group's code, where a group is a vertical stack
        // with standard spacing.
        [[fallthrough]];
    case NodeKind::group: {
        Axis axis = Axis::vertical;
        std::optional<double> spacing;
        if (element.kind() == NodeKind::stack) {
            const auto& stack = std::get<StackContent>(element.node().content);
            axis = stack.axis;
            spacing = stack.spacing;
        }
        Size total;
        std::size_t index = 0;
        std::vector<const Element*> children;
        flatten(element, children);
        // Wrapping needs a finite width to break at; without one the stack is measured along its
        // axis. A wrapping stack fills horizontal rows whatever its axis is.
        const bool wraps = element.kind() == NodeKind::stack && std::get<StackContent>(element.node().content).wraps &&
                           std::isfinite(element.offeredSize().width);
        double rowWidth = 0, rowHeight = 0;  // the row being filled, when the stack wraps
        for (const Element* child : children) {
            Size size = idealSize(*child);
            if (wraps) {
                // A spacer in a wrapping stack adds neither width nor a gap.
                if (child->kind() == NodeKind::spacer) continue;
                const double gap = spacing.value_or(standardSpacing);
                // The test for a started row keeps a child wider than the offer from closing an
                // empty row. With 100 offered, gap 8 and widths 60, 30 and 50, the first two fill
                // 98 and the third starts a new row.
                if (rowWidth > 0 && rowWidth + gap + size.width > element.offeredSize().width) {
                    total.height += (total.height > 0 ? gap : 0) + rowHeight;
                    rowWidth = rowHeight = 0;
                }
                rowWidth += (rowWidth > 0 ? gap : 0) + size.width;
                rowHeight = std::max(rowHeight, size.height);
                total.width = std::max(total.width, rowWidth);
                continue;
            }
            if (child->kind() == NodeKind::spacer) {
                // A spacer asks for its minimum length along the axis only, and for nothing in a
                // stack without a horizontal or vertical axis.
                double length = std::get<SpacerContent>(child->node().content).minLength.value_or(standardSpacing);
                size = axis == Axis::horizontal ? Size{length, 0} : axis == Axis::vertical ? Size{0, length} : Size{};
            }
            // The first child has no gap before it, and a spacer has gaps like any other child:
            // 20, a default spacer and 30 with standard spacing measure 20 + 16 + 38 = 74.
            double gap = index++ == 0 ? 0 : spacing.value_or(standardSpacing);
            if (axis == Axis::horizontal) {
                total.width += gap + size.width;
                total.height = std::max(total.height, size.height);
            } else if (axis == Axis::vertical) {
                total.height += gap + size.height;
                total.width = std::max(total.width, size.width);
            } else {
                // Children lie over one another, so the stack is as large as the largest in each
                // direction and spacing plays no part.
                total.width = std::max(total.width, size.width);
                total.height = std::max(total.height, size.height);
            }
        }
        // The last row is still open when the loop ends, so its height has not been counted yet.
        if (wraps && rowWidth > 0) total.height += (total.height > 0 ? spacing.value_or(standardSpacing) : 0) + rowHeight;
        return total;
    }
    case NodeKind::button: return element.children().empty() ? Size{} : idealSize(*element.children().front());
    case NodeKind::scrollView: {
        // Along the axes it scrolls, a scroll view takes no more than the place offered to it: its
        // content scrolls inside that rather than pushing what follows it out of the window.
        Size size = element.children().empty() ? Size{} : idealSize(*element.children().front());
        const auto& axes = std::get<ScrollContent>(element.node().content);
        const Size offered = element.offeredSize();
        if (axes.horizontal && std::isfinite(offered.width)) size.width = std::min(size.width, offered.width);
        if (axes.vertical && std::isfinite(offered.height)) size.height = std::min(size.height, offered.height);
        return size;
    }
    case NodeKind::progress: {
        ControlSize size = std::get<ProgressContent>(element.node().content).size;
        double side = size == ControlSize::mini ? 10 : size == ControlSize::small ? 16 : 32;
        return {side, side};
    }
    case NodeKind::grid: return gridSize(element);
    case NodeKind::reader: {
        Size inner = element.children().empty() ? Size{} : idealSize(*element.children().front());
        Size offered = element.offeredSize();
        // Each direction is decided by itself: the offer where it is finite, the content's size
        // where it is not.
        return {std::isfinite(offered.width) ? offered.width : inner.width,
                std::isfinite(offered.height) ? offered.height : inner.height};
    }
    case NodeKind::menu: {
        if (std::get<MenuContent>(element.node().content).hasLabel && !element.children().empty())
            return idealSize(*element.children().front());
        Font font = element.environment().effectiveFont();
        const auto& title = std::get<MenuContent>(element.node().content).title;
        return {static_cast<double>(base::graphemeCount(title)) * characterWidth(font), font.size * 1.2};
    }
    case NodeKind::divider: return {1, 1};
    case NodeKind::image: {
        const auto& content = std::get<ImageContent>(element.node().content);
        // A picture without usable dimensions takes no room, which also keeps the division below
        // away from a zero width.
        if (!content.image || content.image->width <= 0 || content.image->height <= 0) return {};
        Size natural{static_cast<double>(content.image->width), static_cast<double>(content.image->height)};
        // A fitted picture narrower than itself keeps its aspect ratio.
        const double offered = element.offeredSize().width;
        // A picture of 400 by 200 offered a width of 100 becomes 100 by 50. It is never enlarged,
        // and the offered height is not looked at.
        if (content.mode == ContentMode::fit && std::isfinite(offered) && offered > 0 && offered < natural.width)
            return {offered, natural.height * offered / natural.width};
        return natural;
    }
    case NodeKind::textField: {
        // A growing field is as tall as its lines of text, within its limits.
        const TextFieldLines limits = std::get<TextFieldContent>(element.node().content).lines;
        if (limits.maximum <= 1) return {120, 22};
        const auto breaks = std::count(element.fieldText().begin(), element.fieldText().end(), '\n');
        // Only newlines count, not soft wraps. The minimum must not exceed the maximum, as
        // std::clamp requires. Two newlines within the limits at font size 10 make 3 lines and a
        // height of 8 + 36 = 44.
        const int lines = std::clamp(static_cast<int>(breaks) + 1, limits.minimum, limits.maximum);
        return {120, 8 + lines * element.environment().effectiveFont().size * 1.2};
    }
    case NodeKind::native:
        // A view without an intrinsic size counts as zero, leaving its size to frame modifiers.
        if (element.nativeView()) return element.nativeView()->intrinsicContentSize().value_or(Size{});
        return {};
    default: return {};
    }
}

double clampLength(double length, const std::optional<double>& minimum, const std::optional<double>& maximum) {
    // The minimum is applied last and so wins a conflict: 50 with minimum 80 and maximum 60 gives
    // 80. An infinite maximum sets no limit; it must not stretch the ideal size.
    if (maximum && std::isfinite(*maximum)) length = std::min(length, *maximum);
    if (minimum) length = std::max(length, *minimum);
    return length;
}

}  // namespace

// Goes from the last modifier, the outermost, to the first. With padding 10 followed by a frame of
// width 100, an offer of 200 becomes 100 at the frame and 80 inside the padding.
Size offeredInside(const Element& element, Size outer) {
    Size offered = outer;
    for (std::size_t i = element.modifierCount(); i-- > 0;) {
        const Modifier& modifier = element.modifier(i);
        if (auto* padding = std::get_if<mod::Padding>(&modifier)) {
            offered.width = std::max(0.0, offered.width - padding->insets.leading - padding->insets.trailing);
            offered.height = std::max(0.0, offered.height - padding->insets.top - padding->insets.bottom);
        } else if (auto* frame = std::get_if<mod::Frame>(&modifier)) {
            const FrameOptions options = frame->options();
            // A fixed width replaces the offer even when it is larger, while a maximum can only
            // lower it.
            if (options.width) offered.width = *options.width;
            else if (options.maxWidth && std::isfinite(*options.maxWidth)) offered.width = std::min(offered.width, *options.maxWidth);
            if (options.height) offered.height = *options.height;
            else if (options.maxHeight && std::isfinite(*options.maxHeight))
                offered.height = std::min(offered.height, *options.maxHeight);
        }
    }
    return offered;
}

// Adds up offsets from the element to the ancestor, or to the root if the ancestor is not above
// it. Padding of the containers passed on the way counts, but the element's own does not.
Point originIn(const Element& element, const Element& ancestor) {
    Point origin;
    const Element* current = &element;
    while (current != &ancestor && current->parent()) {
        const Element* parent = current->parent();
        if (current->parentModifierIndex()) {  // a layer lies over its element's frame
            current = parent;
            continue;
        }
        // A plain group's children are laid out by the stack around it.
        const Element* layout = parent;
        // The climb stops at the ancestor, so that the outer loop cannot run past it.
        while (layout->kind() == NodeKind::group && layout->modifierCount() == 0 && layout->parent() &&
               !layout->parentModifierIndex() && layout != &ancestor)
            layout = layout->parent();
        // Leading and top insets shift the content; trailing and bottom ones only enlarge the
        // container.
        for (std::size_t i = 0; i < layout->modifierCount(); ++i)
            if (auto* padding = std::get_if<mod::Padding>(&layout->modifier(i))) {
                origin.x += padding->insets.leading;
                origin.y += padding->insets.top;
            }
        if (layout->kind() == NodeKind::stack && std::get<StackContent>(layout->node().content).layout) {
            const auto children = layout->children();
            // Origins are indexed by direct child, in the order in which customPlacement measured
            // them.
            const auto at = std::find(children.begin(), children.end(), current);
            const CustomPlacement placement = customPlacement(*layout);
            if (at != children.end()) {
                const Point place = placement.origins.at(static_cast<std::size_t>(at - children.begin()));
                origin.x += place.x;
                origin.y += place.y;
            }
        } else if (layout->kind() == NodeKind::stack) {
            const auto& stack = std::get<StackContent>(layout->node().content);
            std::vector<const Element*> children;
            flatten(*layout, children);
            // Sums the siblings before this one, each with a gap after it: below heights of 20 and
            // 30 with spacing 8, the third child starts at 66.
            for (const Element* child : children) {
                if (child == current) break;
                Size size = idealSize(*child);
                if (child->kind() == NodeKind::spacer) {
                    double length = std::get<SpacerContent>(child->node().content).minLength.value_or(standardSpacing);
                    // A bare spacer has no ideal size of its own, so its minimum length stands in;
                    // only the side along the axis is read.
                    size = {length, length};
                }
                double step = stack.spacing.value_or(standardSpacing);
                if (stack.axis == Axis::vertical) origin.y += size.height + step;
                else if (stack.axis == Axis::horizontal) origin.x += size.width + step;
            }
        } else if (layout->kind() == NodeKind::grid) {
            const auto& grid = std::get<GridContent>(layout->node().content);
            std::size_t perRow = std::max<std::size_t>(1, layout->gridColumns());
            auto cells = layout->children();
            std::size_t position = static_cast<std::size_t>(std::find(cells.begin(), cells.end(), current) - cells.begin());
            std::vector<double> rows = gridRowHeights(*layout);
            if (layout->gridLead() > 0) origin.y += layout->gridLead() + grid.rowSpacing;
            // The quotient is the row and the remainder the column: index 5 in three columns is
            // row 1, column 2, so one full row lies above it.
            for (std::size_t row = 0; row < position / perRow && row < rows.size(); ++row)
                origin.y += rows[row] + grid.rowSpacing;
            // Columns are taken to be as wide as this cell: at width 100 and spacing 10, column 2
            // starts at 220.
            double cellWidth = idealSize(*current).width;
            origin.x += static_cast<double>(position % perRow) * (cellWidth + grid.spacing);
        }
        // Going on from the container that was used, not from the parent, skips the plain groups
        // already accounted for.
        current = layout;
    }
    return origin;
}

// Needs a stack whose layout is set, since the pointer is followed unchecked. The layout first
// chooses a size from the children's ideal sizes and then places them in a rectangle of that size
// at the origin. contentSize and originIn both come here, so size and positions agree.
CustomPlacement customPlacement(const Element& container) {
    const CustomLayout& layout = *std::get<StackContent>(container.node().content).layout;
    std::vector<Size> sizes;
    for (const Element* child : container.children()) sizes.push_back(idealSize(*child));
    const Size proposal = container.offeredSize();
    CustomPlacement placement;
    placement.size = layout.sizeThatFits(proposal, sizes);
    placement.origins = layout.placeSubviews({{0, 0}, placement.size}, proposal, sizes);
    // A layout that places fewer children than it has leaves the rest at the origin.
    placement.origins.resize(sizes.size());
    return placement;
}

double characterWidth(const Font& font) { return font.size * (font.design == Font::Design::monospaced ? 0.6 : 0.55); }

Size idealSize(const Element& element) {
    if (element.ideal_) return *element.ideal_;
    Size size = contentSize(element);
    // The first modifier is the innermost, so order matters: content 50 wide with padding 10 and
    // then a frame of 100 ends at 100, while the frame followed by the padding ends at 120.
    for (std::size_t i = 0; i < element.modifierCount(); ++i) {
        const Modifier& modifier = element.modifier(i);
        if (auto* padding = std::get_if<mod::Padding>(&modifier)) {
            size.width += padding->insets.leading + padding->insets.trailing;
            size.height += padding->insets.top + padding->insets.bottom;
        } else if (auto* frame = std::get_if<mod::Frame>(&modifier)) {
            const FrameOptions options = frame->options();
            // A fixed width overrides the minimum and maximum, which are then not read.
            size.width = options.width ? *options.width : clampLength(size.width, options.minWidth, options.maxWidth);
            size.height =
                options.height ? *options.height : clampLength(size.height, options.minHeight, options.maxHeight);
        }
    }
    // An element does not change once built, but a native view's own size may.
    if (!element.holdsNative_) element.ideal_ = size;
    return size;
}

}  // namespace vexo::ui
