// The shared controls: layered shadows, row backgrounds, shimmer, dot badges, shortcut hints and
// the text selection colour.

#include "Kit/Controls.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/SweepView.h"

#include "Base/Graphemes.h"
#include "UI/EditableTextView.h"
#include "UI/Menus.h"
#include "UI/Views.h"

#include <array>
#include <utility>

namespace vexo {

using namespace ui;

namespace {

constexpr double shadowClip = 64;
constexpr double plainDot = 7;

// Shimmer with the highlight resolved.
struct ShimmerHighlight {
    View content;
    bool active;
    Color base;
    std::optional<Color> highlight;
    View body() const {
        // The fallback is looked up here rather than in vexoShimmer, so an unset highlight follows
        // the text colour of the theme the view is drawn with.
        Color band = highlight.value_or(env()[vexoAppearance].colors.text);
        return ShimmerModifier(content, active, base, band);
    }
};

}  // namespace

View LayeredShadowView::body() const {
    const auto& layers = shadow.layers(env().colorScheme == ColorScheme::dark);
    // A theme without layers for this colour scheme draws nothing at all. Otherwise the result is
    // pure decoration and is hidden from assistive technology.
    if (layers.empty()) return View();
    return shape.outerShadow(layers, shadowClip).accessibilityHidden(true);
}

// The shadow sits behind the view and takes its outline from the shape argument, not from the
// view, so pass the shape the view is really drawn with.
View vexoShadow(View view, const LayeredShadow& shadow, const Shape& shape) {
    return std::move(view).background(LayeredShadowView(shadow, shape), Alignment::center());
}

View VEXORowBackground::body() const {
    const Appearance& theme = env()[vexoAppearance];
    const RowSelectionStyle& row = theme.controls.row;
    Shape shape = RoundedRectangle(radius);
    Color fill = Color::clear();
    // The theme's fill wins, then the caller's plain colour, then a faint tint of the text colour.
    // Hover is tested only when the row is not selected, so a selected row looks the same under
    // the pointer.
    if (selected) fill = row.fill ? *row.fill : plainSelected ? *plainSelected : vexoOpacity(theme.colors.text, 0.07);
    else if (hovering) fill = row.hoverFill ? *row.hoverFill : plainHover ? *plainHover : vexoOpacity(theme.colors.text, 0.04);
    // Back to front: shadow, fill, border, inner ring. The ring's shape is inset by 1, the
    // border's width, so the two lines lie side by side instead of covering each other.
    return ZStack({
        LayeredShadowView(selected ? row.shadow : LayeredShadow::none(), shape),
        shape.fill(fill),
        selected ? shape.strokeBorder(row.border, 1) : View(),
        selected ? shape.insetBy(1).strokeBorder(row.innerRing, 1) : View(),
    });
}

View ShimmerModifier::body() const {
    // The base colour is applied whether or not the sweep runs, so stopping it leaves plain,
    // readable content.
    View shown = content.foreground(base);
    bool sweeping = active && env()[vexoAppearance].controls.shimmer && !env().accessibilityReduceMotion;
    if (!sweeping) return shown;
    // The content is used a second time as a mask, which limits the moving band to the content's
    // own pixels. The copy takes no clicks and is hidden from assistive technology, so nothing is
    // announced twice.
    View sweep = View(ShimmerSweep(highlight, 0.06)).mask(content).allowsHitTesting(false).accessibilityHidden(true);
    return std::move(shown).overlay(std::move(sweep), Alignment::center());
}

View ShimmerSweep::body() const {
    // Colour and width are copied into locals because the update closure captures them by value
    // and then does not depend on this view object. SweepView::set ignores unchanged values, so
    // repeated updates do not rebuild the gradient.
    Color shown = color;
    double width = band;
    return Native<SweepView>([](const EnvironmentValues&) { return std::make_shared<SweepView>(); },
                             [shown, width](SweepView& view, const EnvironmentValues&) { view.set(shown, width); });
}

View vexoShimmer(View view, bool active, Color base, std::optional<Color> highlight) {
    return ShimmerHighlight{std::move(view), active, std::move(base), std::move(highlight)};
}

View ShimmerText::body() const {
    Color shown = base.value_or(env()[vexoAppearance].colors.secondaryText);
    return vexoShimmer(Text(text), active, shown, std::nullopt);
}

View VEXODotBadge::body() const {
    const Appearance& theme = env()[vexoAppearance];
    Color dot = color.value_or(theme.colors.accent);
    if (auto diameter = theme.controls.notificationDot) {
        // The ring is the gap cleared around the dot. For a diameter of 8 it is 3, so the hole is
        // 14 wide. Aligned to the same corner, the hole's centre would be 3 too far in, and the
        // offset of 3 right and 3 up puts it back on the dot's centre.
        double ring = 0.375 * *diameter;
        // Used as a mask: the black rectangle keeps the content and destinationOut erases the
        // circle from it. The compositing group confines that erasing to the mask itself.
        View cutOut = ZStack({.alignment = Alignment::topTrailing()},
                             {
                                 Rectangle().fill(Color::black()),
                                 Circle()
                                     .fill(Color::black())
                                     .frame({.width = *diameter + 2 * ring, .height = *diameter + 2 * ring})
                                     .offset(ring, -ring)
                                     .opacity(show ? 1 : 0)
                                     .blendMode(BlendMode::destinationOut),
                             })
                          .compositingGroup();
        // A hidden badge stays in the tree, shrunk and transparent, so a change of show can be
        // animated in both directions.
        View badge = Circle()
                         .fill(dot)
                         .frame({.width = *diameter, .height = *diameter})
                         .scaleEffect(show ? 1 : 0.15)
                         .opacity(show ? 1 : 0);
        return content.mask(std::move(cutOut)).overlay(std::move(badge), Alignment::topTrailing());
    }
    View badge = show ? Circle().fill(dot).frame({.width = plainDot, .height = plainDot}).offset(2, -2) : View();
    return content.overlay(std::move(badge), Alignment::topTrailing());
}

void applyVEXOSelection(EditableTextView& textView, const Appearance& appearance) {
    // Without a theme colour the text view's own selection attributes are left untouched.
    if (!appearance.controls.textSelection) return;
    textView.selectedTextAttributes.backgroundColor = *appearance.controls.textSelection;
    textView.selectedTextAttributes.foregroundColor.reset();
}

std::string vexoGlyphs(const KeyboardShortcut& shortcut) { return ui::shortcutText(shortcut); }

const EnvironmentKey<std::optional<std::string>> vexoShortcutHint{"vexoShortcutHint",
                                                                   [] { return std::optional<std::string>(); }};

View vexoKeyboardShortcut(View view, KeyboardShortcut shortcut) {
    // The glyphs must be taken before the shortcut is moved from in the next statement. They
    // travel through the environment, so a ShortcutHint anywhere inside the view can show them.
    std::optional<std::string> glyphs = vexoGlyphs(shortcut);
    return std::move(view).keyboardShortcut(std::move(shortcut)).environment(vexoShortcutHint, std::move(glyphs));
}

View vexoKeyboardShortcut(View view, KeyEquivalent key, EventModifiers modifiers) {
    return vexoKeyboardShortcut(std::move(view), KeyboardShortcut{std::move(key), modifiers});
}

View ShortcutHint::body() const {
    const auto& hint = env()[vexoShortcutHint];
    if (!env()[vexoAppearance].controls.showsShortcutHints || !hint) return View();
    // Counts graphemes, not bytes: a lone ⌘ is three bytes in UTF-8 but one grapheme, so it gets
    // no padding and sits in the 16 by 16 box, while ⌘K counts two and gets 3 on each side.
    double padding = base::graphemeCount(*hint) > 1 ? 3 : 0;
    return Text(*hint)
        .font(Font::system(11, FontWeight::medium))
        .lineLimit(1)
        .fixedSize()
        .padding(Edges::horizontal, padding)
        .frame({.minWidth = 16, .minHeight = 16})
        .background(RoundedRectangle(4).fill(Color::foreground().opacity(0.1)))
        .opacity(0.6)
        .accessibilityHidden(true);
}

}  // namespace vexo
