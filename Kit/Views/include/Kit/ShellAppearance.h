#pragma once

// The shell of the main window in the theme (`Appearance::shell`): the left rail, the regions
// and their cards, the title bar, page sidebars and sidebar sections, the display title and an
// optional dither over the chrome. The host draws the rail, regions, title bar, backdrop and
// dither; the kit's page chrome and plug-ins read the rest. Plain values.

#include "Kit/Export.h"
#include "Kit/PageSidebarMetrics.h"
#include "Kit/SidebarMetrics.h"

#include "UI/Color.h"
#include "UI/Font.h"

#include <optional>

namespace vexo {

struct VEXO_EXPORT ChromeDither {
    ui::Color color;
    double alpha;
    double cell;
    double band;
    double noise;
    bool trail;
    friend bool operator==(const ChromeDither&, const ChromeDither&) = default;
};

struct VEXO_EXPORT ShellAppearance {
    double railWidth;
    double railButtonSize;
    double railSymbolSize;
    double railSpacing;
    double railInset;
    double railButtonRadius;
    ui::Color railSymbol;
    ui::Color railSymbolSelected;
    ui::Color railSelectedFill;
    ui::Color railHoverFill;
    bool wrapsRegions;
    double cardInset;
    double cardRadius;
    ui::Color cardBackground;
    ui::Color cardBorder;
    double cardShadowOpacity;
    ui::Color regionDivider;
    ui::FontSpec pageTitle;
    double titleBarButtonSize;
    double titleBarSymbolSize;
    ui::FontSpec sidebarTitle;
    double leftSidebarDefaultWidth;
    // Set by assignment; the constructor gives the defaults.
    bool allowsBackdrop = true;
    double windowControlsOffset = 0;
    std::optional<ui::Color> titleBarSymbol;
    PageSidebarMetrics pageSidebar = PageSidebarMetrics::standard();
    SidebarSectionMetrics sidebarSection = SidebarSectionMetrics::standard();
    ui::FontSpec displayTitle{26, ui::FontWeight::semibold};
    std::optional<ChromeDither> dither;

    // The first 22 fields, in order.
    ShellAppearance(double railWidth, double railButtonSize, double railSymbolSize, double railSpacing,
                    double railInset, double railButtonRadius, ui::Color railSymbol, ui::Color railSymbolSelected,
                    ui::Color railSelectedFill, ui::Color railHoverFill, bool wrapsRegions, double cardInset,
                    double cardRadius, ui::Color cardBackground, ui::Color cardBorder, double cardShadowOpacity,
                    ui::Color regionDivider, ui::FontSpec pageTitle, double titleBarButtonSize,
                    double titleBarSymbolSize, ui::FontSpec sidebarTitle, double leftSidebarDefaultWidth);

    static ShellAppearance system();
    friend bool operator==(const ShellAppearance&, const ShellAppearance&) = default;
};

}  // namespace vexo
