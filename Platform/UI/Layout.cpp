// Ideal sizes of elements: text estimated from its characters, stacks from their children.

#include "UI/Layout.h"

#include "Base/Graphemes.h"
#include "UI/NativeView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo::ui {

namespace {

// Estimates the size an element takes when nothing bounds it, from character counts and fixed
// factors instead of measured glyphs. idealSize takes the size contentSize gives for the element's
// kind and applies its padding and frames; contentSize calls idealSize again for children, so
// sizes add up from the leaves. The children must therefore be built before an element is
// measured. Nothing is cached, so each call walks the whole subtree again.
constexpr double standardSpacing = 8;

// A stack lays out the children of groups inside it as its own.
void flatten(const Element& element, std::vector<const Element*>& out) {
    for (const Element* child : element.children()) {
        // A group with modifiers stays one item, because its padding or frame goes round the group
        // as a whole; it is then measured as a vertical stack with standard spacing.
        if (child->kind() == NodeKind::group && child->modifierCount() == 0) flatten(*child, out);
        else out.push_back(child);
    }
}

Size contentSize(const Element& element) {
    switch (element.kind()) {
    case NodeKind::text: {
        Font font = element.environment().effectiveFont();
        const auto& text = std::get<TextContent>(element.node().content).text;
        // The text counts as a single line however long it is: 10 characters at size 10 in a
        // proportional font give 55 by 12.
        return {static_cast<double>(base::graphemeCount(text)) * characterWidth(font), font.size * 1.2};
    }
    case NodeKind::symbol: {
        double size = element.environment().effectiveFont().size;
        return {size, size};
    }
    case NodeKind::stack:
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
        for (const Element* child : children) {
            Size size = idealSize(*child);
            // The measured size is replaced, so padding or a frame on a spacer does not count. It
            // takes up length along the stack's axis and nothing across it.
            if (child->kind() == NodeKind::spacer) {
                double length = std::get<SpacerContent>(child->node().content).minLength.value_or(standardSpacing);
                size = axis == Axis::horizontal ? Size{length, 0} : axis == Axis::vertical ? Size{0, length} : Size{};
            }
            // Spacers get gaps like other children: heights 20 and 30 at spacing 8 make 58, and
            // with a standard spacer between them 20 + 8 + 8 + 8 + 30 = 74.
            double gap = index++ == 0 ? 0 : spacing.value_or(standardSpacing);
            if (axis == Axis::horizontal) {
                total.width += gap + size.width;
                total.height = std::max(total.height, size.height);
            } else if (axis == Axis::vertical) {
                total.height += gap + size.height;
                total.width = std::max(total.width, size.width);
            } else {
                total.width = std::max(total.width, size.width);
                total.height = std::max(total.height, size.height);
            }
        }
        return total;
    }
    case NodeKind::button:
    case NodeKind::scrollView: return element.children().empty() ? Size{} : idealSize(*element.children().front());
    case NodeKind::menu: {
        Font font = element.environment().effectiveFont();
        const auto& title = std::get<MenuContent>(element.node().content).title;
        return {static_cast<double>(base::graphemeCount(title)) * characterWidth(font), font.size * 1.2};
    }
    case NodeKind::divider: return {1, 1};
    case NodeKind::textField: return {120, 22};
    case NodeKind::native:
        if (element.nativeView()) return element.nativeView()->intrinsicContentSize().value_or(Size{});
        return {};
    default: return {};
    }
}

double clampLength(double length, const std::optional<double>& minimum, const std::optional<double>& maximum) {
    // The minimum is applied last and wins over a smaller maximum: 50 with minimum 80 and maximum
    // 60 gives 80. An infinite maximum leaves the length as it is.
    if (maximum && std::isfinite(*maximum)) length = std::min(length, *maximum);
    if (minimum) length = std::max(length, *minimum);
    return length;
}

}  // namespace

double characterWidth(const Font& font) { return font.size * (font.design == Font::Design::monospaced ? 0.6 : 0.55); }

Size idealSize(const Element& element) {
    Size size = contentSize(element);
    // The order matters, innermost first: padding of 10 on each side inside a frame 100 wide gives
    // 100, the same padding outside that frame gives 120.
    for (std::size_t i = 0; i < element.modifierCount(); ++i) {
        const Modifier& modifier = element.modifier(i);
        if (auto* padding = std::get_if<mod::Padding>(&modifier)) {
            size.width += padding->insets.leading + padding->insets.trailing;
            size.height += padding->insets.top + padding->insets.bottom;
        } else if (auto* frame = std::get_if<mod::Frame>(&modifier)) {
            const FrameOptions options = frame->options();
            size.width = options.width ? *options.width : clampLength(size.width, options.minWidth, options.maxWidth);
            size.height =
                options.height ? *options.height : clampLength(size.height, options.minHeight, options.maxHeight);
        }
    }
    return size;
}

}  // namespace vexo::ui
