// The Modern style's tokens.

#include "ModernStyle.h"

#include "Kit/AppearanceCenter.h"

#include <map>

namespace sleek {

using vexo::FontSpec;
using vexo::LayeredShadow;
using vexo::ShadowLayer;
using vexo::ui::Color;
using Weight = FontSpec::Weight;
using Design = FontSpec::Design;

namespace Tone {

// The function-local static is built on the first call and then handed out by reference, so the
// resolver in ink() can read it whenever a colour is resolved without parsing the hex again.
const Color& lightText() {
    static const Color color = vexo::vexoHex("#1c1b17", 1);
    return color;
}
const Color& darkText() {
    static const Color color = vexo::vexoHex("#ecebe5", 1);
    return color;
}
// Both halves get alpha 1. A pair that needs transparency is built with vexoLightDark from
// hexAt(), black() or white() instead.
Color dynamic(const char* light, const char* dark) {
    return vexo::vexoLightDark(vexo::vexoHex(light, 1), vexo::vexoHex(dark, 1));
}
Color text() { return vexo::vexoLightDark(lightText(), darkText()); }
Color surface() { return dynamic("#fbfaf7", "#1c1b19"); }
// Shares its light value with accent() and parts from it in dark appearances, where this one stays
// deeper at "#5d8847". A change to the light green has to be made in both.
Color primary() { return dynamic("#517c3b", "#5d8847"); }
Color accent() { return dynamic("#517c3b", "#74ba4e"); }
Color accentText() { return dynamic("#32670c", "#74ba4e"); }

Color ink(double amount) {
    // Made on the main thread, where appearances are built.
    static std::map<double, Color> made;
    // The key is the exact double, so the two ink(0.09) arguments in colors() share one entry. The
    // map gains an entry for each new amount and is never emptied.
    auto found = made.find(amount);
    if (found != made.end()) return found->second;
    // The amount is captured by value because the resolver outlives this call.
    Color color = vexo::vexoColor([amount](const vexo::ColorTraits& traits) {
        const Color& base = traits.isDark ? darkText() : lightText();
        // ink(0.09) becomes 0.09 × 2.5 = 0.225 with increased contrast, while ink(0.45) would
        // reach 1.125 and is capped at 1. Amounts from 0.4 up therefore end as full text colour.
        return base.withAlpha(traits.increasedContrast ? std::min(2.5 * amount, 1.0) : amount);
    });
    made.emplace(amount, color);
    return color;
}

}  // namespace Tone

namespace {

Color black(double alpha) { return Color::black().withAlpha(alpha); }
Color white(double alpha) { return Color::white(1, alpha); }
Color hexAt(const char* hex, double alpha) { return vexo::vexoHex(hex, alpha); }

// Black at 0.3 with increased contrast in light appearances, else 0.11; black 0.2 in dark ones.
Color rowBorder() {
    // Kept in a static, as ink() keeps its colours in a map, so repeated builds carry the same
    // colour rather than one with a new resolver.
    static const Color color = vexo::vexoColor([](const vexo::ColorTraits& traits) {
        if (traits.isDark) return black(0.2);
        return black(traits.increasedContrast ? 0.3 : 0.11);
    });
    return color;
}

vexo::AppearanceColors colors() {
    // The arguments are matched by position and nearly all are plain colours, so two swapped ones
    // still compile. ModernStyleTest pins a few by name, such as tertiaryText at ink(0.45) and
    // separator and divider at ink(0.09).
    vexo::AppearanceColors c(Tone::dynamic("#eae8e2", "#141412"), Tone::surface(), Color::clear(), Color::clear(),
                             Tone::dynamic("#f4f2ed", "#191917"), Tone::surface(), Tone::text(),
                             Tone::dynamic("#6c6b5d", "#a3a296"), Tone::ink(0.45), Tone::ink(0.09), Tone::ink(0.09),
                             Tone::accent(), Tone::ink(0.07), Tone::ink(0.045), Tone::ink(0.04), Tone::ink(0.68),
                             Tone::text(), Tone::ink(0.68), Tone::accent(), Tone::surface(), Color::clear(),
                             Tone::ink(0.06), Tone::ink(0.11), Tone::dynamic("#c77700", "#f8a13f"),
                             Tone::dynamic("#c6322d", "#ff6467"), Tone::dynamic("#1f8a46", "#2aba65"));
    return c;
}

vexo::TypeScale type() {
    // Each entry is a size, a weight and, for the one monospaced entry, a design. Entries without
    // a design keep FontSpec's default.
    return {{14, Weight::regular},   {12, Weight::regular},   {11, Weight::regular},
            {15, Weight::semibold},  {13, Weight::regular, Design::monospaced},
            {12.5, Weight::regular}, {12.5, Weight::medium},  {14, Weight::regular},
            {13, Weight::medium},    {12.5, Weight::medium},  {12, Weight::regular},
            {22, Weight::regular}};
}

vexo::Spacing spacing() { return {vexo::Spacing::Density::regular, 2, 4, 8, 12, 16, 24, 32}; }

vexo::Radii radii() { return {6, 9, 9, 14, 16}; }

vexo::ChromeMetrics metrics() {
    // Positional as well: a number inserted or dropped shifts the meaning of those after it. The
    // three zeros are paneHeaderHeight, stageGutter and focusIndicatorThickness, and the two
    // closing pairs each run from a lower to a higher number.
    return {44, 26, 34, 26, 44, 220, 4, 10, 6, 8, 16, 30, 36, 1, 6, 0, 0, 0, 14, 10, 180, {220, 420}, {260, 480}};
}

vexo::Materials materials() { return {std::nullopt, vexo::Materials::Material::hudWindow, std::nullopt}; }

vexo::SidebarMetrics sidebar() {
    return {5,  2, 16, 14, 30, 10, {14, Weight::regular}, 8,  8,  10, 5, {13, Weight::regular},
            {11.5, Weight::regular, Design::monospaced}, 16, 20, 8,  {12, Weight::regular}};
}

vexo::AppearancePalette palette() {
    // The first pair repeats the red passed near the end of colors(). The two are written out
    // separately, so they stay equal only if edited together.
    return {Tone::dynamic("#c6322d", "#ff6467"), Tone::dynamic("#c98a12", "#f8c14f"),
            Tone::dynamic("#3f7a2a", "#74ba4e"), Tone::dynamic("#2f7f7a", "#5cc4bc"),
            Tone::dynamic("#3b6fb6", "#7aa7e8"), Tone::dynamic("#8a4fa8", "#c18ae0")};
}

vexo::ShellAppearance shell() {
    // The single bool turns on wrapping regions as cards, and the inset and radius that follow
    // belong to it. Dense passes false and zeros in the same places.
    vexo::ShellAppearance s(52, 36, 15, 8, 8, 10, Tone::ink(0.5), Tone::text(), Tone::ink(0.07), Tone::ink(0.04), true, 4,
                            14, Tone::surface(), Tone::ink(0.1), 0.07, Tone::ink(0.05), {14, Weight::semibold}, 28, 15,
                            {17, Weight::semibold}, 288);
    // Goes with the stage colour from colors(), which is opaque in light and dark, so nothing
    // behind the window would show through it.
    s.allowsBackdrop = false;
    s.windowControlsOffset = 7;
    s.titleBarSymbol = Tone::ink(0.45);
    s.displayTitle = FontSpec::serif(30, Weight::regular);
    // The colour is one hex rather than a light and dark pair, so the dither has the same tint in
    // both appearances. The 148 is its band.
    s.dither = vexo::ChromeDither{vexo::vexoHex("#7a9e85", 1), 0.1, 2, 148, 0.22, true};
    return s;
}

vexo::ThreadAppearance thread() {
    // Starts from the kit's defaults, and fields not assigned below keep them. The tests rely on
    // this for rowSpacing, which stays 18, and composerFill, which stays empty.
    vexo::ThreadAppearance t;
    t.body = FontSpec(14, Weight::regular);
    t.bodyLineSpacing = 5;
    t.bubbleFill = Tone::dynamic("#ecebe5", "#2a2925");
    t.bubbleRadius = 18;
    t.bubblePaddingH = 12;
    t.bubblePaddingV = 7;
    t.bubbleGroupSpacing = 2;
    t.bubbleJoinRadius = 4;
    t.bubbleTailRadius = 6;
    t.toolRows = true;
    t.toolFont = FontSpec(14, Weight::regular);
    t.toolOutputFont = FontSpec(12, Weight::regular, Design::monospaced);
    t.shimmer = true;
    t.codeFill = Tone::dynamic("#f3f1eb", "#161614");
    t.codeBorder = Color::clear();
    t.codeRadius = 12;
    t.codePadding = 12;
    t.codeFont = FontSpec(13, Weight::regular, Design::monospaced);
    t.codeLineSpacing = 4;
    // An ink rather than an opaque pair, so it tints whatever lies beneath and rises from 0.06 to
    // 0.15 with increased contrast.
    t.inlineCodeFill = Tone::ink(0.06);
    t.tableBorder = Tone::ink(0.12);
    t.streamIn = true;
    t.composerRadius = 16;
    t.composerLayeredShadow = true;
    t.sendButtonRaised = true;
    return t;
}

ShadowLayer layer(Color color, double x, double y, double blur, double spread) {
    return {std::move(color), x, y, blur, spread};
}

vexo::ControlAppearance controls() {
    // A fixed colour, not a dynamic one: it is used just in the light list of primaryShadow, and
    // the dark list has its own pale green ring.
    const Color olive = vexo::vexoHex("#114200", 1);
    vexo::ControlAppearance k;
    k.buttonRadius = 9;
    k.buttonFont = FontSpec(13, Weight::medium);
    k.primaryHoverFill = Tone::dynamic("#5d8847", "#6a9653");
    // The first list is for light appearances and the second for dark ones. The layers differ
    // between them in colour and opacity, not in offset or blur.
    k.primaryShadow = LayeredShadow(
        {ShadowLayer::ring(olive.withAlpha(0.76), 0.5), layer(olive.withAlpha(0.48), 0, 1, 1, -1),
         layer(olive.withAlpha(0.3), 0, 1, 2, 0)},
        {ShadowLayer::ring(hexAt("#91ca75", 0.22), 0.5), layer(black(0.24), 0, 1, 1, -1), layer(black(0.18), 0, 1, 2, 0)});
    k.secondaryFill = Color::clear();
    k.secondaryHoverFill = Tone::ink(0.05);
    k.secondaryShadow = LayeredShadow(
        {ShadowLayer::ring(black(0.1), 0.5), layer(black(0.14), 0, 1, 1, -1), layer(black(0.085), 0, 1, 2, 0)},
        {ShadowLayer::ring(white(0.14), 0.5), layer(black(0.24), 0, 1, 1, -1), layer(black(0.18), 0, 1, 2, 0)});
    k.pressNudges = true;
    k.disabledOpacity = 0.5;
    k.showsShortcutHints = true;
    // Positional again: the third value is the border and the last is the selected text, which
    // takes accentText() rather than accent() and so is darker in light appearances.
    k.row = vexo::RowSelectionStyle{vexo::vexoLightDark(hexAt("#ffffff", 0.55), black(0.32)),
                                    vexo::vexoLightDark(hexAt("#ffffff", 0.45), white(0.035)),
                                    rowBorder(),
                                    vexo::vexoLightDark(Color::clear(), white(0.1)),
                                    LayeredShadow({layer(black(0.08), 0, 1, 2, 0)}),
                                    Tone::accentText()};
    k.filterTabUsesRowSelection = true;
    // Three layers in light appearances but a lone white ring in dark ones.
    k.cardShadow = LayeredShadow(
        {ShadowLayer::ring(black(0.08), 1), layer(black(0.08), 0, 1, 2, -1), layer(black(0.06), 0, 2, 4, 0)},
        {ShadowLayer::ring(white(0.1), 1)});
    k.popoverShadow = LayeredShadow(
        {ShadowLayer::ring(black(0.1), 1), layer(black(0.12), 0, 2, 4, -2), layer(black(0.16), 0, 8, 16, -10)},
        {ShadowLayer::ring(white(0.13), 1)});
    k.popoverFill = Tone::dynamic("#fdfcfa", "#23221f");
    // Repeats the ring colours of popoverShadow, black at 0.1 and white at 0.13, so a change to
    // one needs the same change in the other.
    k.popoverBorder = vexo::vexoLightDark(black(0.1), white(0.13));
    k.menuHighlight = Tone::dynamic("#ebe8e1", "#2f2e29");
    k.modalShadow = LayeredShadow(
        {ShadowLayer::ring(black(0.1), 1), layer(black(0.18), 0, 10, 20, -10), layer(black(0.24), 0, 24, 48, -24)},
        {ShadowLayer::ring(white(0.12), 1), layer(black(0.55), 0, 18, 36, -18)});
    k.modalBackdrop = vexo::vexoLightDark(black(0.1), black(0.3));
    k.modalBackdropBlur = 2;
    k.modalRadius = 16;
    // The same pair as popoverFill and as colors.surface in modernAppearance(), written out in
    // each place.
    k.modalFill = Tone::dynamic("#fdfcfa", "#23221f");
    k.modalScaleFrom = 0.98;
    k.shimmer = true;
    k.textSelection = vexo::vexoLightDark(hexAt("#74b873", 0.3), hexAt("#62a33e", 0.35));
    k.notificationDot = 7;
    k.countFont = FontSpec(9, Weight::semibold);
    return k;
}

}  // namespace

vexo::Appearance modernAppearance() {
    vexo::Appearance appearance(colors(), type(), spacing(), radii(), metrics(), materials(), sidebar());
    // A reference, so the assignments below land in the appearance being returned; with a copy
    // they would be lost.
    vexo::AppearanceColors& c = appearance.colors;
    c.card = Tone::surface();
    c.surface = Tone::dynamic("#fdfcfa", "#23221f");
    c.textOnFill = Tone::dynamic("#f7fee7", "#10140c");
    c.primaryFill = Tone::primary();
    // Stays pale in both appearances because primary() is a mid green in both, whereas textOnFill
    // turns near-black in dark ones.
    c.onPrimary = vexo::vexoHex("#f7fee7", 1);
    c.statusBarBorder = Color::clear();
    // Leaves this optional colour unset, which differs from Dense, where it is set to a clear
    // colour.
    c.stageEmptyBackground = std::nullopt;
    c.panelBorder = Tone::ink(0.1);
    appearance.palette = palette();
    appearance.shell = shell();
    appearance.thread = thread();
    appearance.controls = controls();
    return appearance;
}

}  // namespace sleek
