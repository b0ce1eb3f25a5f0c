// The theme value, its token groups and their built-in defaults.

#include "Kit/Appearance.h"

#include "EnumText.h"

#include <array>

namespace vexo {

namespace {

using ui::Color;
using ui::SystemColor;
using W = ui::FontWeight;
using D = FontSpec::Design;

Color named(SystemColor name) { return Color::system(name); }

// The array size is spelled out. A fourth pair without raising it does not compile, while a raised
// size without a new pair leaves a zero density with an empty text at the end.
constexpr std::array<std::pair<Spacing::Density, std::string_view>, 3> densityTexts{{
    {Spacing::Density::compact, "compact"},
    {Spacing::Density::regular, "regular"},
    {Spacing::Density::spacious, "spacious"},
}};

// A new material needs a pair here, a larger array size and a case in nsMaterial, which maps the
// same enumerators to the ui ones.
constexpr std::array<std::pair<Materials::Material, std::string_view>, 9> materialTexts{{
    {Materials::Material::sidebar, "sidebar"},
    {Materials::Material::headerView, "headerView"},
    {Materials::Material::titlebar, "titlebar"},
    {Materials::Material::windowBackground, "windowBackground"},
    {Materials::Material::underWindowBackground, "underWindowBackground"},
    {Materials::Material::contentBackground, "contentBackground"},
    {Materials::Material::popover, "popover"},
    {Materials::Material::hudWindow, "hudWindow"},
    {Materials::Material::menu, "menu"},
}};

}  // namespace

// Takes the 26 colours a theme must choose and fills the last seven, from card to panelBorder,
// with fixed defaults. The parameters share one type apart from the optional sidebarBackground, so
// two swapped arguments still compile. primaryFill and onPrimary belong together: in light mode
// white text lies on a level 0 fill, in dark mode black text on a level 1 fill, so changing one
// alone can make the primary button's label unreadable. Parameters hide the members of the same
// name and are moved from, so code added to the body must not read them.
AppearanceColors::AppearanceColors(Color windowBackground, Color stageBackground, Color stageBorder,
                                   Color contentBackground, std::optional<Color> sidebarBackground,
                                   Color tabStripBackground, Color text, Color secondaryText, Color tertiaryText,
                                   Color separator, Color divider, Color accent, Color tabSelectedFill,
                                   Color tabSelectedInactiveFill, Color tabHoverFill, Color tabText,
                                   Color tabSelectedText, Color tabSelectedInactiveText, Color focusIndicator,
                                   Color paneHeaderBackground, Color statusBarBackground, Color controlFill,
                                   Color controlRaisedFill, Color warning, Color error, Color success)
    : windowBackground(std::move(windowBackground)), stageBackground(std::move(stageBackground)),
      stageBorder(std::move(stageBorder)), contentBackground(std::move(contentBackground)),
      sidebarBackground(std::move(sidebarBackground)), tabStripBackground(std::move(tabStripBackground)),
      text(std::move(text)), secondaryText(std::move(secondaryText)), tertiaryText(std::move(tertiaryText)),
      separator(std::move(separator)), divider(std::move(divider)), accent(std::move(accent)),
      tabSelectedFill(std::move(tabSelectedFill)), tabSelectedInactiveFill(std::move(tabSelectedInactiveFill)),
      tabHoverFill(std::move(tabHoverFill)), tabText(std::move(tabText)), tabSelectedText(std::move(tabSelectedText)),
      tabSelectedInactiveText(std::move(tabSelectedInactiveText)), focusIndicator(std::move(focusIndicator)),
      paneHeaderBackground(std::move(paneHeaderBackground)), statusBarBackground(std::move(statusBarBackground)),
      controlFill(std::move(controlFill)), controlRaisedFill(std::move(controlRaisedFill)), warning(std::move(warning)),
      error(std::move(error)), success(std::move(success)), card(named(SystemColor::textBackground)),
      primaryFill(Color::lightDark(Color::white(0, 0.92), Color::white(1, 0.92))),
      onPrimary(Color::lightDark(named(SystemColor::white), named(SystemColor::black))),
      surface(named(SystemColor::controlBackground)), textOnFill(named(SystemColor::white)),
      statusBarBorder(named(SystemColor::separator)), panelBorder(named(SystemColor::separator)) {}

// The arguments follow the constructor's order, not names. The fifth, std::nullopt, leaves
// sidebarBackground unset, and the third gives the stage a clear border. Hover and control fills
// are the label colour at low alpha, 0.05 for a hovered tab, 0.06 for a control and 0.12 for a
// raised one, so they follow the label colour. The selected tab has the same fill whether active
// or inactive.
AppearanceColors AppearanceColors::system() {
    using S = SystemColor;
    auto c = [](S name) { return Color::system(name); };
    return AppearanceColors(c(S::windowBackground), c(S::textBackground), c(S::clear), c(S::textBackground),
                            std::nullopt, c(S::windowBackground), c(S::label), c(S::secondaryLabel),
                            c(S::tertiaryLabel), c(S::separator), c(S::separator), c(S::controlAccent),
                            c(S::textBackground), c(S::textBackground), c(S::label).withAlpha(0.05),
                            c(S::secondaryLabel), c(S::label), c(S::label), c(S::controlAccent),
                            c(S::windowBackground), c(S::windowBackground), c(S::label).withAlpha(0.06),
                            c(S::label).withAlpha(0.12), c(S::systemYellow), c(S::systemRed), c(S::systemGreen));
}

// The six colours are matched to fields by position, so a changed field order in the struct would
// reassign them without an error.
AppearancePalette AppearancePalette::system() {
    return {named(SystemColor::systemRed),  named(SystemColor::systemYellow),
            named(SystemColor::systemGreen), named(SystemColor::systemTeal),
            named(SystemColor::systemBlue), named(SystemColor::systemPurple)};
}

// Twelve fonts matched by position, with sizes from 10 to 15. Only the fifth is monospaced; the
// others leave the design at FontSpec's default.
TypeScale TypeScale::system() {
    return {FontSpec(13, W::regular),  FontSpec(11, W::regular),  FontSpec(10, W::regular),
            FontSpec(15, W::medium),   FontSpec(12, W::regular, D::monospaced),
            FontSpec(11, W::regular),  FontSpec(11, W::regular),  FontSpec(13, W::regular),
            FontSpec(11, W::semibold), FontSpec(11, W::medium),   FontSpec(11, W::regular),
            FontSpec(13, W::medium)};
}

// The density is stored beside seven rising steps from 2 to 24. Nothing here derives the steps
// from the density, so changing the density alone leaves the distances as they are.
Spacing Spacing::regular() { return {Density::regular, 2, 4, 6, 10, 14, 18, 24}; }

std::string_view toString(Spacing::Density density) { return detail::rawText<Spacing::Density>(densityTexts, density); }

template <>
std::optional<Spacing::Density> fromString<Spacing::Density>(std::string_view text) {
    return detail::fromRawText<Spacing::Density>(densityTexts, text);
}

Radii Radii::system() { return {4, 5, 0, 0, 10}; }

// Twenty-one single numbers come first, then two nested pairs. A number inserted in the middle
// shifts each later one to the next field, so additions must match the declaration order.
ChromeMetrics ChromeMetrics::system() {
    return {32, 24, 30, 29, 72, 220, 0, 10, 6, 0, 16, 24, 30, 1, 7, 0, 0, 2, 10, 8, 140, {180, 420}, {200, 480}};
}

Materials Materials::system() { return {Material::sidebar, Material::hudWindow, Material::popover}; }

std::string_view toString(Materials::Material material) {
    return detail::rawText<Materials::Material>(materialTexts, material);
}

template <>
std::optional<Materials::Material> fromString<Materials::Material>(std::string_view text) {
    return detail::fromRawText<Materials::Material>(materialTexts, text);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// material added without a mapping.
ui::Material nsMaterial(Materials::Material material) {
    switch (material) {
    case Materials::Material::sidebar: return ui::Material::sidebar;
    case Materials::Material::headerView: return ui::Material::headerView;
    case Materials::Material::titlebar: return ui::Material::titlebar;
    case Materials::Material::windowBackground: return ui::Material::windowBackground;
    case Materials::Material::underWindowBackground: return ui::Material::underWindowBackground;
    case Materials::Material::contentBackground: return ui::Material::contentBackground;
    case Materials::Material::popover: return ui::Material::popover;
    case Materials::Material::hudWindow: return ui::Material::hudWindow;
    case Materials::Material::menu: return ui::Material::menu;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. Without
    // it the function would run off its end, which is undefined behaviour.
    return ui::Material::sidebar;
}

// Weights have no table here: the accepted names are whatever the ui library parses, unlike
// densities and materials, whose texts are listed above.
template <>
std::optional<FontSpec::Weight> fromString<FontSpec::Weight>(std::string_view text) {
    return ui::fontWeightFromString(text);
}

template <>
std::optional<FontSpec::Design> fromString<FontSpec::Design>(std::string_view text) {
    return ui::fontDesignFromString(text);
}

// Only seven groups are passed in. The palette, shell, thread and controls start from their
// defaults whatever colours are given, so a theme with its own controls has to assign them after
// construction.
Appearance::Appearance(AppearanceColors colors, TypeScale type, Spacing spacing, Radii radii, ChromeMetrics metrics,
                       Materials materials, SidebarMetrics sidebar)
    : colors(std::move(colors)), type(std::move(type)), spacing(spacing), radii(radii), metrics(metrics),
      materials(materials), sidebar(std::move(sidebar)), palette(AppearancePalette::system()),
      shell(ShellAppearance::system()), thread(ThreadAppearance()), controls(ControlAppearance()) {}

// The built-in theme is both the appearance centre's starting value and the default of the
// vexoAppearance environment key, so a change here reaches views with and without a theme set
// above them.
Appearance Appearance::system() {
    return Appearance(AppearanceColors::system(), TypeScale::system(), Spacing::regular(), Radii::system(),
                      ChromeMetrics::system(), Materials::system(), SidebarMetrics::system());
}

// The fallback is used both for an unselected row and for a selected one whose theme sets no
// selectedText. The result is a copy, so a temporary may be passed as the fallback.
ui::Color Appearance::selectedRowText(bool selected, const ui::Color& fallback) const {
    if (selected && controls.row.selectedText) return *controls.row.selectedText;
    return fallback;
}

}  // namespace vexo
