// What modifiers do to the environment, and comparing nodes by their look.

#include "UI/ViewNode.h"

#include "UI/CustomLayout.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace vexo::ui {

namespace mod {

// The six optional lengths are packed into one array of doubles, with NaN standing for absent. The
// slots are width 0, height 1, minWidth 2, maxWidth 3, minHeight 4, maxHeight 5, so a frame given
// only an infinite maxWidth holds infinity in slot 3 and NaN in the other five. Infinity is not
// NaN and survives the trip; a length passed in as NaN reads back as absent.
Frame::Frame(const FrameOptions& options) : alignment_(options.alignment) {
    const std::optional<double>* given[6] = {&options.width,    &options.height,    &options.minWidth,
                                             &options.maxWidth, &options.minHeight, &options.maxHeight};
    for (int i = 0; i < 6; ++i) values_[i] = given[i]->value_or(std::numeric_limits<double>::quiet_NaN());
}

// Undoes the packing of the constructor: a NaN slot becomes an empty optional, any other number is
// returned as given.
FrameOptions Frame::options() const {
    auto read = [this](int i) { return std::isnan(values_[i]) ? std::optional<double>() : values_[i]; };
    // The values are matched by position, so these indices, the order of the array in the
    // constructor and the member order of FrameOptions have to change together.
    return {read(0), read(1), read(2), read(3), read(4), read(5), alignment_};
}

}  // namespace mod

// Names the same seven modifier types that applyToEnvironment handles. A type added to one of the
// two has to be added to the other, or this answer no longer agrees with what is written.
bool writesEnvironment(const Modifier& modifier) {
    return std::holds_alternative<mod::FontValue>(modifier) || std::holds_alternative<mod::Foreground>(modifier) ||
           std::holds_alternative<mod::Tint>(modifier) || std::holds_alternative<mod::LineLimit>(modifier) ||
           std::holds_alternative<mod::TextAlign>(modifier) || std::holds_alternative<mod::Disabled>(modifier) ||
           std::holds_alternative<mod::Environment>(modifier);
}

// A variant holds one alternative, so at most one branch runs; a modifier of any other type leaves
// the values untouched. Later calls overwrite what earlier ones set, except for the disabled
// state.
void applyToEnvironment(const Modifier& modifier, EnvironmentValues& values) {
    if (auto* font = std::get_if<mod::FontValue>(&modifier)) values.font = font->font;
    else if (auto* foreground = std::get_if<mod::Foreground>(&modifier)) values.foregroundColor = foreground->color;
    else if (auto* tint = std::get_if<mod::Tint>(&modifier)) values.tint = tint->color;
    else if (auto* lines = std::get_if<mod::LineLimit>(&modifier)) values.lineLimit = lines->lines;
    else if (auto* align = std::get_if<mod::TextAlign>(&modifier)) values.multilineTextAlignment = align->alignment;
    else if (auto* disabled = std::get_if<mod::Disabled>(&modifier)) {
        // Disabling can only be added, not taken back: with isEnabled already false from an outer
        // view, an inner disabled(false) leaves it false.
        if (disabled->disabled) values.isEnabled = false;
    } else if (auto* write = std::get_if<mod::Environment>(&modifier))
        write->write->apply(values);
}

// The pointer leads into the modifier itself, so it is valid only while that modifier lives and
// keeps its alternative. Null means the modifier carries no view of its own.
const View* modifierView(const Modifier& modifier) {
    if (auto* background = std::get_if<mod::Background>(&modifier)) return &background->view;
    if (auto* overlay = std::get_if<mod::Overlay>(&modifier)) return &overlay->view;
    if (auto* mask = std::get_if<mod::Mask>(&modifier)) return &mask->view;
    if (auto* menu = std::get_if<mod::ContextMenu>(&modifier)) return &menu->menu;
    return nullptr;
}

// Compares what the modifier itself draws. Views inside a background, overlay or mask are not
// compared here, only their alignment; modifierView gives access to them. Environment writes match
// when they are the same object or when their own sameLook agrees, so two different values under a
// key marked Drawn::no still match.
bool sameLook(const Modifier& a, const Modifier& b) {
    // Has to come first: with unequal alternatives the std::get on b below would throw.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& left) -> bool {
            using M = std::decay_t<decltype(left)>;
            const M& right = std::get<M>(b);
            // Only the branch for M is compiled, which lets each one name fields the other types
            // lack. A type without a branch falls through to the last else and counts as equal, so
            // a new modifier with anything visible needs its own branch here.
            if constexpr (std::is_same_v<M, mod::Padding>) return left.insets == right.insets;
            else if constexpr (std::is_same_v<M, mod::Frame>) return left == right;
            else if constexpr (std::is_same_v<M, mod::FixedSize>)
                return left.horizontal == right.horizontal && left.vertical == right.vertical;
            else if constexpr (std::is_same_v<M, mod::Offset>) return left.x == right.x && left.y == right.y;
            else if constexpr (std::is_same_v<M, mod::Background> || std::is_same_v<M, mod::Overlay> ||
                               std::is_same_v<M, mod::Mask>)
                return left.alignment == right.alignment;
            else if constexpr (std::is_same_v<M, mod::Opacity>) return left.value == right.value;
            else if constexpr (std::is_same_v<M, mod::Rotation>)
                return left.degrees == right.degrees && left.anchor == right.anchor;
            else if constexpr (std::is_same_v<M, mod::Scale>)
                return left.x == right.x && left.y == right.y && left.anchor == right.anchor;
            else if constexpr (std::is_same_v<M, mod::Blur>)
                return left.radius == right.radius && left.opaque == right.opaque;
            else if constexpr (std::is_same_v<M, mod::Brightness>) return left.amount == right.amount;
            else if constexpr (std::is_same_v<M, mod::Shadow>)
                return left.color == right.color && left.radius == right.radius && left.x == right.x &&
                       left.y == right.y;
            else if constexpr (std::is_same_v<M, mod::Clip> || std::is_same_v<M, mod::ContentShape>)
                return left.shape == right.shape;
            else if constexpr (std::is_same_v<M, mod::Blend>) return left.mode == right.mode;
            else if constexpr (std::is_same_v<M, mod::FontValue>) return left.font == right.font;
            else if constexpr (std::is_same_v<M, mod::Foreground> || std::is_same_v<M, mod::Tint>)
                return left.color == right.color;
            else if constexpr (std::is_same_v<M, mod::LineLimit>) return left.lines == right.lines;
            else if constexpr (std::is_same_v<M, mod::TextAlign>) return left.alignment == right.alignment;
            else if constexpr (std::is_same_v<M, mod::Disabled>) return left.disabled == right.disabled;
            else if constexpr (std::is_same_v<M, mod::Environment>)
                return left.write == right.write || left.write->sameLook(*right.write);
            else if constexpr (std::is_same_v<M, mod::HitTesting>) return left.allowed == right.allowed;
            else if constexpr (std::is_same_v<M, mod::Tap>) return left.count == right.count && left.space == right.space;
            else if constexpr (std::is_same_v<M, mod::Shortcut>) return left.shortcut == right.shortcut;
            else if constexpr (std::is_same_v<M, mod::Help>) return left.text == right.text;
            else if constexpr (std::is_same_v<M, mod::Accessibility>) return *left.options == *right.options;
            else if constexpr (std::is_same_v<M, mod::AccessibilityHidden>) return left.hidden == right.hidden;
            else if constexpr (std::is_same_v<M, mod::AccessibilityContainer>) return left.label == right.label;
            else if constexpr (std::is_same_v<M, mod::AnimationValue>)
                return left.animation == right.animation;  // the value only says when to animate
            else if constexpr (std::is_same_v<M, mod::TransitionValue>) return left.transition == right.transition;
            else if constexpr (std::is_same_v<M, mod::Drop>) return left.types == right.types;
            else if constexpr (std::is_same_v<M, mod::CoordinateSpace>) return left.name == right.name;
            else if constexpr (std::is_same_v<M, mod::TextSelection>) return left.enabled == right.enabled;
            else if constexpr (std::is_same_v<M, mod::Gesture>)
                return left.drag->minimumDistance == right.drag->minimumDistance &&
                       left.drag->coordinateSpace == right.drag->coordinateSpace;
            else
                return true;  // actions only
        },
        a);
}

// Compares this node alone: kind, modifiers and the visible part of the content. Children are not
// visited, so a true result says nothing about them. Actions and bindings are left out, since they
// change nothing drawn.
bool ViewNode::sameLook(const ViewNode& other) const {
    // Equal counts also keep the index into the other node's modifiers within bounds below.
    if (kind != other.kind || modifiers.size() != other.modifiers.size()) return false;
    // Modifiers are compared position by position, so the same two in swapped order do not match.
    // The call is qualified with ui:: because the member function of the same name hides the free
    // one here.
    for (std::size_t i = 0; i < modifiers.size(); ++i)
        if (!ui::sameLook(modifiers[i], other.modifiers[i])) return false;
    // Each case takes the content type that belongs to its kind from both nodes. A node whose kind
    // and content disagree would make std::get throw.
    switch (kind) {
    case NodeKind::text: {
        const auto& a = std::get<TextContent>(content);
        const auto& b = std::get<TextContent>(other.content);
        // The same characters can be split into different runs: plain "ab" has no runs, while
        // styled text made of "a" and "b" has two, so the two differ although their text is equal.
        return a.text == b.text && a.runs == b.runs && a.lineSpacing == b.lineSpacing;
    }
    case NodeKind::symbol:
        return std::get<SymbolContent>(content).name == std::get<SymbolContent>(other.content).name;
    case NodeKind::shape: {
        const auto& a = std::get<ShapeContent>(content);
        const auto& b = std::get<ShapeContent>(other.content);
        // Equal when both share one object, both are null, or both are set with equal contents;
        // the null checks keep a single null from being dereferenced. The gradient follows the
        // same pattern.
        bool sameShadows = a.shadows == b.shadows || (a.shadows && b.shadows && *a.shadows == *b.shadows);
        bool sameGradient = a.gradient == b.gradient || (a.gradient && b.gradient && *a.gradient == *b.gradient);
        return a.shape == b.shape && a.paint == b.paint && a.color == b.color && a.material == b.material &&
               a.lineWidth == b.lineWidth && a.lineCap == b.lineCap && sameShadows && a.clipOutset == b.clipOutset &&
               sameGradient;
    }
    case NodeKind::image: {
        const auto& a = std::get<ImageContent>(content);
        const auto& b = std::get<ImageContent>(other.content);
        // Images are compared by pointer, so the same picture held in two separate objects counts
        // as a different look.
        return a.image == b.image && a.mode == b.mode && a.alignment == b.alignment;
    }
    case NodeKind::spacer:
        return std::get<SpacerContent>(content).minLength == std::get<SpacerContent>(other.content).minLength;
    case NodeKind::stack: {
        const auto& a = std::get<StackContent>(content);
        const auto& b = std::get<StackContent>(other.content);
        // A custom layout is asked through sameLayout only when both stacks have one and they are
        // not the same object; one with a layout and one without differ.
        return a.axis == b.axis && a.alignment == b.alignment && a.spacing == b.spacing && a.wraps == b.wraps &&
               (a.layout == b.layout || (a.layout && b.layout && a.layout->sameLayout(*b.layout)));
    }
    case NodeKind::button:
        // The action is ignored and the label is a child, which leaves the role.
        return std::get<ButtonContent>(content).role == std::get<ButtonContent>(other.content).role;
    case NodeKind::textField:
        // The bound text is not part of this comparison; only the field's fixed setup is.
        return std::get<TextFieldContent>(content).placeholder == std::get<TextFieldContent>(other.content).placeholder &&
               std::get<TextFieldContent>(content).lines == std::get<TextFieldContent>(other.content).lines &&
               std::get<TextFieldContent>(content).kind == std::get<TextFieldContent>(other.content).kind;
    case NodeKind::native:
        // The make and update closures cannot be compared, so two native views with the same type
        // name match even when their closures would configure them differently.
        return std::get<NativeContent>(content).typeName == std::get<NativeContent>(other.content).typeName;
    case NodeKind::component:
        // Compares the addresses of the type objects, so components of one type match whatever
        // their fields hold.
        return &std::get<ComponentContent>(content).holder->type() ==
               &std::get<ComponentContent>(other.content).holder->type();
    case NodeKind::scrollView: {
        const auto& a = std::get<ScrollContent>(content);
        const auto& b = std::get<ScrollContent>(other.content);
        return a.horizontal == b.horizontal && a.vertical == b.vertical;
    }
    case NodeKind::menu: {
        const auto& a = std::get<MenuContent>(content);
        const auto& b = std::get<MenuContent>(other.content);
        return a.title == b.title && a.hasLabel == b.hasLabel;
    }
    case NodeKind::progress:
        return std::get<ProgressContent>(content).size == std::get<ProgressContent>(other.content).size;
    case NodeKind::grid: {
        const auto& a = std::get<GridContent>(content);
        const auto& b = std::get<GridContent>(other.content);
        return a.minimum == b.minimum && a.maximum == b.maximum && a.spacing == b.spacing &&
               a.rowSpacing == b.rowSpacing && a.alignment == b.alignment && a.count == b.count;
    }
    case NodeKind::drawing: {
        const auto& a = std::get<DrawingContent>(content).list;
        const auto& b = std::get<DrawingContent>(other.content).list;
        // The pointer test comes first and spares walking through a list that both nodes share.
        return a == b || (a && b && *a == *b);
    }
    case NodeKind::transform: {
        const auto& a = std::get<TransformContent>(content);
        const auto& b = std::get<TransformContent>(other.content);
        return a.scale == b.scale && a.offset == b.offset;
    }
    // For these kinds, equal kind and modifiers are enough.
    case NodeKind::reader:
    case NodeKind::empty:
    case NodeKind::group:
    case NodeKind::divider: return true;
    }
    // Reached only by a kind that has no case above; it then matches on its modifiers alone.
    return true;
}

}  // namespace vexo::ui
