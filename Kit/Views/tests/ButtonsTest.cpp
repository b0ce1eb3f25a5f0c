// The primary and secondary button styles, read off rendered buttons.

#include "Kit/Buttons.h"

#include "ThemeFixture.h"

#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace ui;
using testing::themed;

// Renders a "Save" button in a given kind, look, theme and colour scheme, then reads colours,
// opacity, offset, padding and animations off its nodes. `showButton` is the way in for every
// rendered case: it returns the tree with the filled shape and the label, and tests reach the
// button's body as the label's parent. The tests start from the built-in controls and then set
// single theme tokens to see which looks each one changes. The outlines of `VEXOButtonShape` are
// checked without rendering.
enum class ButtonKind { primary, secondary, destructive };
// Failure traces print these as numbers, from 0 for normal to 3 for disabled.
enum class ButtonLook { normal, hovered, pressed, disabled };

// `fill` stays a default node when no shape paints a fill, which is why the table test asserts
// that it exists before reading it.
struct ShownButton {
    Rendered tree;
    Node fill;
    Node ink;
};

ShownButton showButton(ButtonKind kind, ButtonLook look, const Appearance& theme = Appearance::system(),
                  ColorScheme scheme = ColorScheme::light, double height = 30) {
    // Destructive is not a style of its own but the secondary style with a flag, so what a theme
    // sets for secondary buttons could reach it too.
    ButtonStyle style = kind == ButtonKind::primary ? ButtonStyle(VEXOPrimaryButtonStyle(height))
                                              : ButtonStyle(VEXOSecondaryButtonStyle(height, kind == ButtonKind::destructive));
    View button = ui::Button([] {}, Text("Save")).buttonStyle(style);
    // Disabling is part of the view and has to come before rendering; hovering and pressing are
    // done to the rendered label.
    if (look == ButtonLook::disabled) button = std::move(button).disabled(true);
    Rendered tree = render(button, themed(theme, scheme));
    Node ink = tree.find(byText("Save"));
    if (look == ButtonLook::hovered) ink.hover();
    if (look == ButtonLook::pressed) ink.press();
    // Looked up after the hover or press. Shadow layers are shapes as well, so the paint tells
    // them apart, and the last filled shape is kept.
    Node fill;
    for (const Node& node : tree.findAll(byKind(NodeKind::shape)))
        if (node.shape().paint == ShapeContent::Paint::fill) fill = node;
    return {tree, fill, ink};
}

RGBA resolved(const Color& color, double alpha, bool isDark = false) {
    RGBA rgba = color.resolve(ColorTraits{isDark, false});
    rgba.alpha = alpha;
    return rgba;
}

TEST(Buttons, LooksPerStateWithTheBuiltInControls) {
    AppearanceColors colors = AppearanceColors::system();
    RGBA primaryFill = colors.primaryFill.resolve(ColorTraits{});
    RGBA onPrimary = colors.onPrimary.resolve(ColorTraits{});
    RGBA text = colors.text.resolve(ColorTraits{});
    RGBA error = colors.error.resolve(ColorTraits{});
    struct Case {
        ButtonKind kind;
        ButtonLook look;
        RGBA fill;
        double fillOpacity;
        RGBA ink;
        double inkOpacity;
    };
    // Primary buttons show a state by the opacity of the fill alone: 0.8 pressed, 0.35 disabled,
    // with the label at 1. The other two raise the alpha inside the fill colour to 0.13 when
    // pressed, and dim fill and label alike to 0.5 when disabled. Hovered equals normal because
    // the built-in controls have no hover fills.
    const Case cases[] = {
        {ButtonKind::primary, ButtonLook::normal, primaryFill, 1, onPrimary, 1},
        {ButtonKind::primary, ButtonLook::hovered, primaryFill, 1, onPrimary, 1},
        {ButtonKind::primary, ButtonLook::pressed, primaryFill, 0.8, onPrimary, 1},
        {ButtonKind::primary, ButtonLook::disabled, primaryFill, 0.35, onPrimary, 1},
        {ButtonKind::secondary, ButtonLook::normal, resolved(colors.text, 0.07), 1, text, 1},
        {ButtonKind::secondary, ButtonLook::hovered, resolved(colors.text, 0.07), 1, text, 1},
        {ButtonKind::secondary, ButtonLook::pressed, resolved(colors.text, 0.13), 1, text, 1},
        {ButtonKind::secondary, ButtonLook::disabled, resolved(colors.text, 0.07), 0.5, text, 0.5},
        {ButtonKind::destructive, ButtonLook::normal, resolved(colors.error, 0.09), 1, error, 1},
        {ButtonKind::destructive, ButtonLook::hovered, resolved(colors.error, 0.09), 1, error, 1},
        {ButtonKind::destructive, ButtonLook::pressed, resolved(colors.error, 0.13), 1, error, 1},
        {ButtonKind::destructive, ButtonLook::disabled, resolved(colors.error, 0.09), 0.5, error, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << " look " << static_cast<int>(c.look));
        ShownButton button = showButton(c.kind, c.look);
        ASSERT_TRUE(button.fill.exists());
        // `color()` leaves the node's opacity out, so a pressed primary fill still has its full
        // colour and the 0.8 shows only in `effectiveOpacity()`.
        EXPECT_EQ(button.fill.color(), c.fill);
        EXPECT_DOUBLE_EQ(button.fill.effectiveOpacity(), c.fillOpacity);
        EXPECT_EQ(button.ink.color(), c.ink);
        EXPECT_DOUBLE_EQ(button.ink.effectiveOpacity(), c.inkOpacity);
        EXPECT_EQ(button.ink.font(), FontSpec(13, FontWeight::medium).font());
        EXPECT_EQ(button.tree.findAll(byKind(NodeKind::shape)).size(), 1u);  // no shadow layers
        EXPECT_TRUE(button.ink.animations().empty());
        // The capsule is the outline for a theme without a button radius.
        EXPECT_EQ(button.fill.shape().shape.kind, Shape::Kind::capsule);
    }
}

// The token replaces the built-in dimming and does not add to it: a primary fill ends at 0.4, not
// at 0.35 times 0.4, which is 0.14. The primary label, otherwise left at 1, is dimmed too.
TEST(Buttons, DisabledOpacityDimsTheWholeButtonInstead) {
    Appearance theme = Appearance::system();
    theme.controls.disabledOpacity = 0.4;
    for (ButtonKind kind : {ButtonKind::primary, ButtonKind::secondary}) {
        ShownButton button = showButton(kind, ButtonLook::disabled, theme);
        EXPECT_DOUBLE_EQ(button.fill.effectiveOpacity(), 0.4);
        EXPECT_DOUBLE_EQ(button.ink.effectiveOpacity(), 0.4);
    }
    // Setting the token also ends the dimming of a pressed primary fill, which would otherwise be
    // at 0.8.
    EXPECT_DOUBLE_EQ(showButton(ButtonKind::primary, ButtonLook::pressed, theme).fill.effectiveOpacity(), 1);
}

TEST(Buttons, PressNudgesMoveThePressedButtonInsteadOfDimmingIt) {
    Appearance theme = Appearance::system();
    theme.controls.pressNudges = true;
    ShownButton nudged = showButton(ButtonKind::primary, ButtonLook::pressed, theme);
    // The offset and its animation sit on the label's parent, so fill and label move together.
    Node body = nudged.ink.parent();
    EXPECT_EQ(body.offset(), (Point{0, 1}));
    EXPECT_DOUBLE_EQ(nudged.fill.effectiveOpacity(), 1);
    ASSERT_EQ(body.animations().size(), 1u);
    EXPECT_EQ(body.animations()[0].animation, Animation::easeOut(0.15));

    // Without the flag there is neither an offset nor an animation waiting on the body.
    ShownButton still = showButton(ButtonKind::primary, ButtonLook::pressed);
    EXPECT_EQ(still.ink.parent().offset(), (Point{0, 0}));
    EXPECT_TRUE(still.ink.parent().animations().empty());

    // The flag alone moves nothing; the button has to be pressed.
    ShownButton released = showButton(ButtonKind::secondary, ButtonLook::normal, theme);
    EXPECT_EQ(released.ink.parent().offset(), (Point{0, 0}));
}

TEST(Buttons, HoverFillsAppearOnlyWhenTheThemeHasThem) {
    Appearance theme = Appearance::system();
    theme.controls.primaryHoverFill = Color::hex("#336699");
    ShownButton hovered = showButton(ButtonKind::primary, ButtonLook::hovered, theme);
    EXPECT_EQ(hovered.fill.color(), Color::hex("#336699").resolve(ColorTraits{}));
    // A hover fill brings an animation to the body, which has none with the built-in controls.
    ASSERT_EQ(hovered.ink.parent().animations().size(), 1u);
    EXPECT_EQ(hovered.ink.parent().animations()[0].animation, Animation::easeOut(0.15));
    ShownButton disabled = showButton(ButtonKind::primary, ButtonLook::disabled, theme);
    // A disabled button ignores the pointer and keeps the normal fill even though the theme has a
    // hover fill.
    disabled.ink.hover();
    EXPECT_EQ(disabled.fill.color(), AppearanceColors::system().primaryFill.resolve(ColorTraits{}));

    theme.controls.secondaryFill = Color::hex("#111111");
    theme.controls.secondaryHoverFill = Color::hex("#222222");
    EXPECT_EQ(showButton(ButtonKind::secondary, ButtonLook::normal, theme).fill.color(), Color::hex("#111111").resolve(ColorTraits{}));
    // With a fill from the theme, pressing no longer changes the colour, and a press without a
    // hover does not bring the hover fill.
    EXPECT_EQ(showButton(ButtonKind::secondary, ButtonLook::pressed, theme).fill.color(), Color::hex("#111111").resolve(ColorTraits{}));
    EXPECT_EQ(showButton(ButtonKind::secondary, ButtonLook::hovered, theme).fill.color(), Color::hex("#222222").resolve(ColorTraits{}));

    RGBA error = AppearanceColors::system().error.resolve(ColorTraits{true, false});
    // Only the alpha is returned. Destructive buttons do not take the greys set above; they keep
    // the error colour, with 0.1 normal and 0.2 hovered in light, and 0.2 and 0.3 in dark, instead
    // of the built-in 0.09. Pressed equals normal here.
    auto destructiveFill = [&](ButtonLook look, ColorScheme scheme) {
        return showButton(ButtonKind::destructive, look, theme, scheme).fill.color().alpha;
    };
    EXPECT_DOUBLE_EQ(destructiveFill(ButtonLook::normal, ColorScheme::dark), 0.2);
    EXPECT_DOUBLE_EQ(destructiveFill(ButtonLook::hovered, ColorScheme::dark), 0.3);
    EXPECT_DOUBLE_EQ(destructiveFill(ButtonLook::pressed, ColorScheme::dark), 0.2);
    EXPECT_DOUBLE_EQ(destructiveFill(ButtonLook::normal, ColorScheme::light), 0.1);
    EXPECT_DOUBLE_EQ(destructiveFill(ButtonLook::hovered, ColorScheme::light), 0.2);
    // Red, green and blue must come from the error colour as dark resolves it, which is why
    // `error` was resolved with dark traits.
    EXPECT_EQ(showButton(ButtonKind::destructive, ButtonLook::normal, theme, ColorScheme::dark).fill.color(),
              (RGBA{error.red, error.green, error.blue, 0.2}));
}

// Destructive buttons share the secondary style, so the style has to leave the shadow out for
// them.
TEST(Buttons, DestructiveButtonsNeverCastTheSecondaryShadow) {
    Appearance theme = Appearance::system();
    theme.controls.secondaryShadow = LayeredShadow({ShadowLayer{Color::black(), 0, 1, 2, 0}});
    theme.controls.primaryShadow = LayeredShadow({ShadowLayer::ring(Color::black(), 1)});
    // Each shadow layer is drawn as a shape of its own, so a theme shadow with one layer counts as
    // 1.
    auto shadowCount = [](const ShownButton& button) {
        std::size_t count = 0;
        for (const Node& node : button.tree.findAll(byKind(NodeKind::shape)))
            if (node.shape().paint == ShapeContent::Paint::outerShadow) ++count;
        return count;
    };
    EXPECT_EQ(shadowCount(showButton(ButtonKind::secondary, ButtonLook::normal, theme)), 1u);
    EXPECT_EQ(shadowCount(showButton(ButtonKind::destructive, ButtonLook::normal, theme)), 0u);
    EXPECT_EQ(shadowCount(showButton(ButtonKind::primary, ButtonLook::normal, theme)), 1u);
}

TEST(Buttons, ShapesPaddingAndHeight) {
    // The braces hold radius and inset. The inset is taken off the radius, and 6 less 8 stops at 0
    // instead of going negative.
    EXPECT_EQ(VEXOButtonShape({6, 8}).path({{0, 0}, {100, 40}}).cornerRadius, 0);
    // An inset of 2 on every side turns 100 by 40 into 96 by 36 at (2, 2), and the radius 12 into
    // 10.
    EXPECT_EQ(VEXOButtonShape({12, 2}).path({{0, 0}, {100, 40}}), (ShapePath{{{2, 2}, {96, 36}}, 10}));
    // Without a radius the corner is half the height that is left: 40 less twice 8 is 24, which
    // gives 12.
    EXPECT_EQ(VEXOButtonShape({std::nullopt, 8}).path({{0, 0}, {100, 40}}).cornerRadius, 12);
    // `insetBy` adds to the inset the shape already has, here 0 and 3.
    EXPECT_EQ(VEXOButtonShape({std::nullopt, 0}).insetBy(3).inset, 3);

    Appearance square = Appearance::system();
    square.controls.buttonRadius = 6;
    EXPECT_EQ(showButton(ButtonKind::primary, ButtonLook::normal, square).fill.shape().shape, RoundedRectangle(6));

    // The side padding depends on the height: 34 gets 16, while 33.5 still gets 12.
    Node tall = showButton(ButtonKind::primary, ButtonLook::normal, Appearance::system(), ColorScheme::light, 34).ink.parent();
    EXPECT_EQ(tall.padding(), (EdgeInsets{0, 16, 0, 16}));
    EXPECT_EQ(tall.frames().at(0).height, 34);
    Node short_ = showButton(ButtonKind::primary, ButtonLook::normal, Appearance::system(), ColorScheme::light, 33.5).ink.parent();
    EXPECT_EQ(short_.padding(), (EdgeInsets{0, 12, 0, 12}));
}

}  // namespace
}  // namespace vexo
