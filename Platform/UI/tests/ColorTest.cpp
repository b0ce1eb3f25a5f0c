/*
 * Checks how colours are parsed, built, blended and compared, and which numbers they give when
 * drawn. A colour here is a recipe: resolve turns it into red, green, blue and alpha for one set
 * of traits, so a test builds a colour once and resolves it under several of the constants below.
 * Resolved numbers go through expectRGBA with a small tolerance, while parsed values, equality and
 * names are compared exactly. The tests share nothing but those constants, so their order does not
 * matter.
 */
#include "UI/Color.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

using namespace vexo::ui;

namespace {

// The first flag is darkness, the second increased contrast; the four constants cover all
// combinations.
const ColorTraits light{false, false};
const ColorTraits dark{true, false};
const ColorTraits lightIncreased{false, true};
const ColorTraits darkIncreased{true, true};

// Products and blends such as 0.85 * 0.5 are not exact in binary, hence the tolerance instead of
// equality.
void expectRGBA(const RGBA& actual, double red, double green, double blue, double alpha) {
    EXPECT_NEAR(actual.red, red, 1e-9);
    EXPECT_NEAR(actual.green, green, 1e-9);
    EXPECT_NEAR(actual.blue, blue, 1e-9);
    EXPECT_NEAR(actual.alpha, alpha, 1e-9);
}

}  // namespace

TEST(Color, HexTextReadsAsSpecifiedAndAnythingElseIsBlack) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> value;
    };
    // One leading '#', '+' or '-' is accepted, then hex digits only, in either case. The value
    // must fit 32 bits without a sign, so "-0" reads as 0 but "-1" fails, and "#1ffffffff" is one
    // digit too long.
    const std::array cases{
        Case{"#ff8000", 0xff8000},   Case{"ff8000", 0xff8000},    Case{"+ff8000", 0xff8000},
        Case{"#80ff8000", 0x80ff8000}, Case{"FF8000", 0xff8000},  Case{"-0", 0},
        Case{"-000", 0},             Case{"fff", 0xfff},          Case{"#ffffffff", 0xffffffff},
        Case{"-1", std::nullopt},    Case{"#1ffffffff", std::nullopt}, Case{"", std::nullopt},
        Case{"#", std::nullopt},     Case{"##ff8000", std::nullopt}, Case{" ff8000", std::nullopt},
        Case{"0xff8000", std::nullopt}, Case{"+", std::nullopt},  Case{"-", std::nullopt},
        Case{"ff80 00", std::nullopt}, Case{"ff8000g", std::nullopt}, Case{"+-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(Color::parseHex(c.text), c.value);
    }
    expectRGBA(Color::hex("#ff8000", 0.5).resolve(light), 1, 128 / 255.0, 0, 0.5);
    // Only the low 24 bits give the colour: the leading 80 is not read as opacity, which stays at
    // its default of 1.
    expectRGBA(Color::hex("#80ff8000").resolve(dark), 1, 128 / 255.0, 0, 1);
    // Short text is not expanded digit by digit: "fff" is 0x000fff, so red is 0, green 0x0f and
    // blue 0xff.
    expectRGBA(Color::hex("fff").resolve(light), 0, 15 / 255.0, 1, 1);
    // Unreadable text turns black but keeps the opacity it was given.
    expectRGBA(Color::hex("##ff8000", 0.3).resolve(light), 0, 0, 0, 0.3);
}

TEST(Color, DynamicColoursResolveForTheTraitsTheyAreDrawnIn) {
    Color label = Color::system(SystemColor::label);
    expectRGBA(label.resolve(light), 0, 0, 0, 0.85);
    expectRGBA(label.resolve(dark), 1, 1, 1, 0.85);
    expectRGBA(label.resolve(darkIncreased), 1, 1, 1, 1);

    // Replacing the opacity applies to the colour as resolved in that scheme.
    Color hover = label.withAlpha(0.05);
    expectRGBA(hover.resolve(dark), 1, 1, 1, 0.05);
    expectRGBA(hover.resolve(lightIncreased), 0, 0, 0, 0.05);
    // Multiplying keeps the resolved opacity in the product.
    expectRGBA(label.opacity(0.5).resolve(light), 0, 0, 0, 0.425);
    // The replacement drops the label's own 0.85 before the product is taken: 0.4 * 0.5 = 0.2.
    expectRGBA(label.withAlpha(0.4).opacity(0.5).resolve(light), 0, 0, 0, 0.2);

    // Light and dark follow darkness only; high contrast counts with its base.
    Color fill = Color::lightDark(Color::white(0, 0.92), Color::white(1, 0.92));
    expectRGBA(fill.resolve(light), 0, 0, 0, 0.92);
    expectRGBA(fill.resolve(darkIncreased), 1, 1, 1, 0.92);

    // A colour made from traits resolves what it returns for the same traits.
    Color computed = Color::dynamic([](const ColorTraits& traits) {
        // Both branches return colours that are themselves dynamic, so a second resolve with the
        // same traits is needed to reach numbers.
        return traits.increasedContrast ? Color::system(SystemColor::systemRed) : Color::system(SystemColor::label);
    });
    expectRGBA(computed.resolve(darkIncreased), 1, 105 / 255.0, 97 / 255.0, 1);
    expectRGBA(computed.resolve(dark), 1, 1, 1, 0.85);

    // The current foreground, with and without one given.
    Color accent = Color::system(SystemColor::controlAccent);
    // The replaced opacity waits for the foreground passed to resolve; without one, the result is
    // the same as the label colour's.
    expectRGBA(Color::foreground().withAlpha(0.1).resolve(light, &accent), 0, 122 / 255.0, 1, 0.1);
    expectRGBA(Color::foreground().resolve(dark), 1, 1, 1, 0.85);
}

TEST(Color, BlendsMoveEveryComponentTowardTheOtherColour) {
    // Ten per cent of the way from a dark grey to black, as a style darkens its window.
    expectRGBA(Color::rgb(0.2, 0.4, 0.6).blended(0.1, Color::rgb(0, 0, 0)).resolve(light), 0.18, 0.36, 0.54, 1);
    // Alpha moves like the other components and does not weight them: red goes 1 + 0.25 * (0 - 1)
    // = 0.75 and alpha 0 + 0.25 * 1 = 0.25.
    expectRGBA(Color::rgb(1, 1, 1, 0).blended(0.25, Color::rgb(0, 0, 0, 1)).resolve(light), 0.75, 0.75, 0.75, 0.25);
    expectRGBA(Color::rgb(1, 0, 0).blended(3, Color::rgb(0, 0, 1)).resolve(light), 0, 0, 1, 1);  // clamped
    expectRGBA(Color::rgb(1, 0, 0).blended(-1, Color::rgb(0, 0, 1)).resolve(light), 1, 0, 0, 1);
    // Blending two fixed colours gives a colour equal to one built directly; halves are exact in
    // binary, so no tolerance is needed.
    EXPECT_EQ(Color::rgb(1, 0, 0).blended(0.5, Color::rgb(0, 0, 1)), Color::rgb(0.5, 0, 0.5));
}

TEST(Color, BlendsOfDynamicColoursFollowTheAppearance) {
    const Color card = Color::lightDark(Color::white(1), Color::white(0));
    const Color wash = Color::rgb(0, 0, 1);
    // The blend is made before the appearance is known, so it must keep both variants: white goes
    // halfway to blue in light, black in dark.
    const Color tinted = card.blended(0.5, wash);
    expectRGBA(tinted.resolve(light), 0.5, 0.5, 1, 1);
    expectRGBA(tinted.resolve(dark), 0, 0, 0.5, 1);
}

TEST(Color, TraitsFromAppearancesFollowTheBestMatch) {
    using Name = NativeAppearance::Name;
    struct Case {
        Name name;
        bool systemIncreases;
        ColorTraits traits;
    };
    // Increased contrast can come from the system flag or from the appearance's own name; either
    // is enough.
    const std::array cases{
        Case{Name::aqua, false, {false, false}},
        Case{Name::aqua, true, {false, true}},
        Case{Name::darkAqua, false, {true, false}},
        Case{Name::accessibilityHighContrastDarkAqua, false, {true, true}},
        Case{Name::accessibilityHighContrastAqua, false, {false, true}},
        Case{Name::vibrantDark, false, {true, false}},
        Case{Name::accessibilityHighContrastVibrantLight, false, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.name));
        EXPECT_EQ(ColorTraits(NativeAppearance(c.name), c.systemIncreases), c.traits);
    }
    const std::array darkOnly{Name::darkAqua};
    // The match comes only from the names offered: aqua does not settle for darkAqua.
    EXPECT_EQ(NativeAppearance(Name::aqua).bestMatch(darkOnly), std::nullopt);
    // Light/dark colours resolve dark in a high-contrast dark window.
    Color pair = Color::lightDark(Color::white(1), Color::white(0));
    expectRGBA(pair.resolve(NativeAppearance(Name::accessibilityHighContrastDarkAqua), false), 0, 0, 0, 1);
}

TEST(Color, EqualityFollowsHowColoursWereBuilt) {
    Color label = Color::system(SystemColor::label);
    EXPECT_EQ(label.withAlpha(0.07), Color::system(SystemColor::label).withAlpha(0.07));
    EXPECT_NE(label.withAlpha(0.07), label.withAlpha(0.04));
    EXPECT_EQ(Color::lightDark(Color::white(0), Color::white(1)), Color::lightDark(Color::white(0), Color::white(1)));
    Color made = Color::dynamic([](const ColorTraits&) { return Color::white(1); });
    Color copy = made;
    EXPECT_EQ(made, copy);
    // Colours made from functions are equal only when one is a copy of the other; two functions
    // with the same body still differ.
    EXPECT_NE(made, Color::dynamic([](const ColorTraits&) { return Color::white(1); }));
    EXPECT_EQ(systemColorFromString("systemTealColor"), SystemColor::systemTeal);
    EXPECT_EQ(toString(SystemColor::textBackground), "textBackgroundColor");
}
