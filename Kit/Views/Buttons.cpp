// The primary and secondary button styles.

#include "Kit/Buttons.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/Views.h"

#include <algorithm>

namespace vexo {

using namespace ui;

namespace {

// What both styles share: the label with its hint, the font, padding and height, the fill with
// the shadow behind it, the press nudge and the hover.
View buttonBody(const ButtonStyleConfiguration& configuration, double height, const State<bool>& hovering,
                const Appearance& theme, View fill, const LayeredShadow& shadow, const Color& ink) {
    const ControlAppearance& controls = theme.controls;
    // One shape serves the shadow and the hit area, so the corners outside the rounding do not
    // react to the pointer.
    Shape shape = VEXOButtonShape{controls.buttonRadius, 0}.shape();
    // The modifier order matters: the frame fixes the height before the backgrounds, so the fill
    // covers the whole button, and the second background lies behind the first. Horizontal padding
    // steps up with height: 34 gets 16, 33 gets 12.
    View body = HStack({.alignment = VAlign::center, .spacing = 6}, {configuration.label, ShortcutHint()})
                    .font(controls.buttonFont.font())
                    .lineLimit(1)
                    .foreground(ink)
                    .padding(Edges::horizontal, height >= 34 ? 16 : 12)
                    .frame({.height = height})
                    .background(std::move(fill))
                    .background(LayeredShadowView(shadow, shape))
                    .contentShape(shape)
                    .onHover([hovering](bool inside) { hovering.set(inside); });
    // Applied last, so label, fill and shadow move down together by 1 while pressed.
    if (controls.pressNudges)
        body = std::move(body).offset(0, configuration.isPressed ? 1 : 0).animation(Animation::easeOut(0.15),
                                                                                     configuration.isPressed);
    return body;
}

struct PrimaryBody {
    double height;
    ButtonStyleConfiguration configuration;
    State<bool> hovering{false};

    View body() const {
        const Appearance& theme = env()[vexoAppearance];
        const ControlAppearance& controls = theme.controls;
        bool enabled = env().isEnabled;
        bool hovered = hovering.get();
        // The hover fill needs an enabled button, a pointer over it and a theme that sets one;
        // otherwise primaryFill stays.
        Color fill = enabled && hovered && controls.primaryHoverFill ? *controls.primaryHoverFill : theme.colors.primaryFill;
        double fillOpacity = 1;
        // Without a theme opacity only the fill fades: 0.35 when disabled, 0.8 when pressed, the
        // latter only if no nudge already shows the press.
        if (!controls.disabledOpacity) {
            if (!enabled) fillOpacity = 0.35;
            else if (configuration.isPressed && !controls.pressNudges) fillOpacity = 0.8;
        }
        // With a theme opacity the whole button fades instead, label and shadow included, and the
        // fill stays at 1.
        double opacity = !enabled && controls.disabledOpacity ? *controls.disabledOpacity : 1;
        Shape shape = VEXOButtonShape{controls.buttonRadius, 0}.shape();
        View body = buttonBody(configuration, height, hovering, theme, shape.fill(fill).opacity(fillOpacity),
                               controls.primaryShadow, theme.colors.onPrimary)
                        .opacity(opacity);
        if (controls.primaryHoverFill) return std::move(body).animation(Animation::easeOut(0.15), hovered);
        return body;
    }
};

struct SecondaryBody {
    double height;
    bool destructive;
    ButtonStyleConfiguration configuration;
    State<bool> hovering{false};

    View body() const {
        const Appearance& theme = env()[vexoAppearance];
        const ControlAppearance& controls = theme.controls;
        bool enabled = env().isEnabled;
        bool dark = env().colorScheme == ColorScheme::dark;
        // The ink colours the label and also tints the fill, unless the theme supplies a fill for
        // a plain button.
        Color ink = destructive ? theme.colors.error : theme.colors.text;
        Color fill = ink;
        bool hot = hovering.get() && enabled;
        // With no theme fill, pressing wins over the button's kind: 0.13 pressed, otherwise 0.09
        // destructive or 0.07 plain. Hover changes nothing here.
        if (!controls.secondaryFill) {
            fill = vexoOpacity(ink, configuration.isPressed ? 0.13 : destructive ? 0.09 : 0.07);
        } else if (destructive) {
            // A destructive button ignores the theme's fill colour and tints its own ink, more
            // strongly in dark mode: 0.2 rising to 0.3 on hover, against 0.1 to 0.2 in light.
            fill = vexoOpacity(ink, dark ? (hot ? 0.3 : 0.2) : (hot ? 0.2 : 0.1));
        } else {
            // secondaryFill is known to be set here, as the first branch took the unset case.
            fill = hot && controls.secondaryHoverFill ? *controls.secondaryHoverFill : *controls.secondaryFill;
        }
        // Unlike the primary style, a disabled button without a theme opacity fades as a whole, to
        // 0.5.
        double opacity = enabled ? 1 : controls.disabledOpacity.value_or(0.5);
        Shape shape = VEXOButtonShape{controls.buttonRadius, 0}.shape();
        return buttonBody(configuration, height, hovering, theme, shape.fill(fill),
                          destructive ? LayeredShadow::none() : controls.secondaryShadow, ink)
            .opacity(opacity);
    }
};

}  // namespace

// With no radius the ends are half circles of the inset rectangle: 100 by 30 with inset 2 becomes
// 96 by 26, radius 13. A set radius shrinks by the inset to stay concentric, 8 becoming 6, and
// stops at 0 when the inset is larger.
ShapePath VEXOButtonShape::path(Rect in) const {
    Rect rect = in.insetBy(inset, inset);
    if (!radius) return {rect, std::min(rect.size.width, rect.size.height) / 2};
    return {rect, std::max(0.0, *radius - inset)};
}

Shape VEXOButtonShape::shape() const {
    Shape base = radius ? RoundedRectangle(*radius) : Capsule();
    return base.insetBy(inset);
}

View VEXOPrimaryButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    return PrimaryBody{height, configuration};
}

View VEXOSecondaryButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) const {
    return SecondaryBody{height, destructive, configuration};
}

}  // namespace vexo
