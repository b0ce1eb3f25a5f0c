// The Dense style's tokens.

#include "DenseStyle.h"

#include "Kit/AppearanceCenter.h"

#include <map>
#include <utility>

namespace snugfit {

using vexo::FontSpec;
using vexo::ui::Color;
using Weight = FontSpec::Weight;
using Design = FontSpec::Design;

namespace Ayu {

// Built on first use and shared by reference, as are the three below; the resolvers in ink() and
// stageTint() read them each time a colour is resolved.
const Color& darkBG() {
    static const Color color = vexo::vexoHex("#0b0e14", 1);
    return color;
}
const Color& darkFG() {
    static const Color color = vexo::vexoHex("#bfbdb6", 1);
    return color;
}
const Color& lightBG() {
    static const Color color = vexo::vexoHex("#f8f9fa", 1);
    return color;
}
const Color& lightFG() {
    static const Color color = vexo::vexoHex("#5c6166", 1);
    return color;
}

// Looks at isDark alone, so increased contrast does not alter the window colour. That lets
// windowColor() call it once for each appearance with contrast off.
Color window(const vexo::ColorTraits& traits) {
    return traits.isDark ? darkBG().blended(0.1, Color::rgb(0, 0, 0)) : lightBG().blended(0.03, lightFG());
}

Color ink(double amount, double contrast) {
    // Made on the main thread, where appearances are built.
    static std::map<std::pair<double, double>, Color> made;
    // Both amounts form the key: ink(0.1, 0.4) and ink(0.1, 0.45) look alike until contrast is
    // increased, so they must not share an entry.
    auto found = made.find({amount, contrast});
    if (found != made.end()) return found->second;
    Color color = vexo::vexoColor([amount, contrast](const vexo::ColorTraits& traits) {
        // The contrast amount is taken as given, with no scaling or clamping, so each caller has
        // to pass one that is higher than the normal amount for the ink to rise.
        return (traits.isDark ? darkFG() : lightFG()).withAlpha(traits.increasedContrast ? contrast : amount);
    });
    made.emplace(std::pair{amount, contrast}, color);
    return color;
}

}  // namespace Ayu

namespace {

Color pair(const char* light, const char* dark) {
    return vexo::vexoLightDark(vexo::vexoHex(light, 1), vexo::vexoHex(dark, 1));
}
Color background() { return vexo::vexoLightDark(Ayu::lightBG(), Ayu::darkBG()); }
Color foreground() { return vexo::vexoLightDark(Ayu::lightFG(), Ayu::darkFG()); }
Color windowColor() { return vexo::vexoLightDark(Ayu::window({false, false}), Ayu::window({true, false})); }
// In light appearances this is the same 3% blend as the window colour, so raised surfaces differ
// from the window just in dark ones, where they move 6% toward the foreground while the window
// moves toward black.
Color raisedTint() {
    return vexo::vexoLightDark(Ayu::lightBG().blended(0.03, Ayu::lightFG()), Ayu::darkBG().blended(0.06, Ayu::darkFG()));
}
// The background 1% toward the foreground, at 0.3 opacity unless increased contrast is on.
Color stageTint() {
    // One shared colour, so that two appearances compare equal.
    static const Color color = vexo::vexoColor([](const vexo::ColorTraits& traits) {
        const Color& bg = traits.isDark ? Ayu::darkBG() : Ayu::lightBG();
        const Color& fg = traits.isDark ? Ayu::darkFG() : Ayu::lightFG();
        // The blend comes first and the opacity is set on its result, so the stage keeps its hue
        // when contrast is increased and merely stops letting the backdrop through.
        return bg.blended(0.01, fg).withAlpha(traits.increasedContrast ? 1 : 0.3);
    });
    return color;
}
// Names a system colour instead of a value, so the accent is the one chosen in the system
// settings.
Color systemAccent() { return Color::system(vexo::ui::SystemColor::controlAccent); }

vexo::AppearanceColors colors() {
    using Ayu::ink;
    // Matched by position. The window colour is passed twice, for the window and for the sidebar,
    // so the two blend into one surface. Separator and divider both start at 0.1 but rise to 0.4
    // and 0.45.
    return vexo::AppearanceColors(windowColor(), stageTint(), ink(0.04, 0.35), Color::clear(), windowColor(),
                                  ink(0.02, 0.06), foreground(), ink(0.6, 0.8), ink(0.4, 0.65), ink(0.1, 0.4),
                                  ink(0.1, 0.45), systemAccent(), ink(0.1, 0.22), ink(0.06, 0.14), ink(0.05, 0.12),
                                  ink(0.6, 0.8), foreground(), ink(0.6, 0.8), systemAccent(), ink(0.02, 0.06),
                                  Color::clear(), ink(0.06, 0.14), ink(0.12, 0.24), pair("#f2ae49", "#ffb454"),
                                  pair("#f07171", "#f07178"), pair("#86b300", "#aad94c"));
}

vexo::TypeScale type() {
    return {{13, Weight::regular},   {11, Weight::regular},   {10.5, Weight::regular},
            {13, Weight::semibold},  {12.5, Weight::regular, Design::monospaced},
            {11, Weight::regular},   {11, Weight::medium},    {12.5, Weight::medium},
            {10, Weight::semibold},  {11, Weight::medium},    {11, Weight::regular},
            {13, Weight::medium}};
}

vexo::Radii radii() { return {4, 5, 6, 10, 12}; }

vexo::ChromeMetrics metrics() {
    // Positional; the 20 is tabHeight, which the test reads back through the loaded library. The
    // last two pairs are ranges, lower number first.
    return {32, 24, 26, 20, 40, 190, 2, 6, 4, 4, 14, 28, 30, 1, 5, 0, 5, 0, 10, 8, 160, {230, 420}, {240, 460}};
}

vexo::Materials materials() { return {std::nullopt, vexo::Materials::Material::hudWindow, std::nullopt}; }

vexo::SidebarMetrics sidebar() {
    return {3,  2, 14, 14, 20, 8, {12, Weight::regular}, 10, 6, 8, 4, {11.5, Weight::regular},
            {10.5, Weight::regular, Design::monospaced}, 14, 18, 6, {10, Weight::regular}};
}

vexo::AppearancePalette palette() {
    return {pair("#ea6c6d", "#f07178"), pair("#eca944", "#ffb454"), pair("#6cbf43", "#aad94c"),
            pair("#46ba94", "#95e6cb"), pair("#3199e1", "#59c2ff"), pair("#9e75c7", "#d2a6ff")};
}

vexo::ShellAppearance shell() {
    using Ayu::ink;
    // With false for wrapping, the card inset, radius and shadow opacity are zero and the card's
    // border is clear. allowsBackdrop is not touched here and stays true, which the translucent
    // stage needs for a wash to show.
    vexo::ShellAppearance s(40, 28, 13, 4, 6, 6, ink(0.6, 0.8), foreground(), ink(0.1, 0.22), ink(0.07, 0.14), false, 0,
                            0, background(), Color::clear(), 0, Color::clear(), {12.5, Weight::semibold}, 26, 13,
                            {13, Weight::semibold}, 240);
    // These two swap the kit's default sidebar metrics for its dense sets, so changes to those
    // sets in the kit reach this style too.
    s.pageSidebar = vexo::PageSidebarMetrics::dense();
    s.sidebarSection = vexo::SidebarSectionMetrics::dense();
    s.displayTitle = FontSpec(20, Weight::semibold);
    return s;
}

}  // namespace

vexo::Appearance denseAppearance() {
    // Spacing comes from the kit, and thread and controls are never assigned, so they remain the
    // kit's defaults; the tests compare them with default-built values.
    vexo::Appearance appearance(colors(), type(), vexo::Spacing::regular(), radii(), metrics(), materials(), sidebar());
    vexo::AppearanceColors& c = appearance.colors;
    c.card = background();
    c.surface = raisedTint();
    // Text on a filled area takes the background colour: near-black in dark appearances, off-white
    // in light ones.
    c.textOnFill = background();
    c.statusBarBorder = Color::clear();
    // A set colour with alpha 0, not an empty optional as in the Modern style.
    c.stageEmptyBackground = Color::clear();
    c.panelBorder = Ayu::ink(0.08, 0.35);
    appearance.palette = palette();
    appearance.shell = shell();
    return appearance;
}

}  // namespace snugfit
