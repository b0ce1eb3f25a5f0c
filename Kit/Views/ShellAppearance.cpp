// The shell tokens and their built-in defaults.

#include "Kit/ShellAppearance.h"

namespace vexo {

using ui::Color;
using ui::SystemColor;

// Long runs of parameters share one type, so two swapped lengths or colours still compile; check
// the order at each call. The display title and page sidebar sizes, which the page views read, are
// not parameters, so a theme wanting other values assigns them afterwards.
ShellAppearance::ShellAppearance(double railWidth, double railButtonSize, double railSymbolSize, double railSpacing,
                                 double railInset, double railButtonRadius, Color railSymbol, Color railSymbolSelected,
                                 Color railSelectedFill, Color railHoverFill, bool wrapsRegions, double cardInset,
                                 double cardRadius, Color cardBackground, Color cardBorder, double cardShadowOpacity,
                                 Color regionDivider, ui::FontSpec pageTitle, double titleBarButtonSize,
                                 double titleBarSymbolSize, ui::FontSpec sidebarTitle, double leftSidebarDefaultWidth)
    : railWidth(railWidth), railButtonSize(railButtonSize), railSymbolSize(railSymbolSize), railSpacing(railSpacing),
      railInset(railInset), railButtonRadius(railButtonRadius), railSymbol(std::move(railSymbol)),
      railSymbolSelected(std::move(railSymbolSelected)), railSelectedFill(std::move(railSelectedFill)),
      railHoverFill(std::move(railHoverFill)), wrapsRegions(wrapsRegions), cardInset(cardInset),
      cardRadius(cardRadius), cardBackground(std::move(cardBackground)), cardBorder(std::move(cardBorder)),
      cardShadowOpacity(cardShadowOpacity), regionDivider(std::move(regionDivider)), pageTitle(std::move(pageTitle)),
      titleBarButtonSize(titleBarButtonSize), titleBarSymbolSize(titleBarSymbolSize),
      sidebarTitle(std::move(sidebarTitle)), leftSidebarDefaultWidth(leftSidebarDefaultWidth) {}

// Uses system colours only. Regions are not wrapped in cards here, and card inset, radius and
// shadow are all 0 to match, with a clear region divider.
ShellAppearance ShellAppearance::system() {
    auto c = [](SystemColor name) { return Color::system(name); };
    // The rail is 48 wide: a 32 button with an inset of 8 on either side. Change these three
    // together to keep the buttons centred. Selected and hovered buttons are tinted with 10% and
    // 6% of the label colour.
    return ShellAppearance(48, 32, 15, 6, 8, 7, c(SystemColor::secondaryLabel), c(SystemColor::label),
                           c(SystemColor::label).withAlpha(0.1), c(SystemColor::label).withAlpha(0.06), false, 0, 0,
                           c(SystemColor::textBackground), c(SystemColor::separator), 0, c(SystemColor::clear),
                           ui::FontSpec(13, ui::FontWeight::semibold), 26, 13,
                           ui::FontSpec(15, ui::FontWeight::semibold), 240);
}

}  // namespace vexo
