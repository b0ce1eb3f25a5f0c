#pragma once

// `Appearance`: the theme of the whole system, one plain value of eleven groups that every view
// draws with (colours, fonts, spacing, radii, chrome sizes, materials, sidebar sizes, hues, shell,
// thread and control tokens). Styles build complete values; appearance adjustments edit them;
// the host publishes the result through AppearanceCenter (AppearanceCenter.h) and views read it
// from the environment value `vexoAppearance`. The built-in defaults are made afresh on each read
// and use system colours only, most of them dynamic, so one value serves light, dark and
// increased-contrast windows alike. Never written to disk.

#include "Kit/Coding.h"
#include "Kit/ControlAppearance.h"
#include "Kit/Export.h"
#include "Kit/ShellAppearance.h"
#include "Kit/SidebarMetrics.h"
#include "Kit/ThreadAppearance.h"

#include "UI/Color.h"
#include "UI/Font.h"
#include "UI/Shape.h"

#include <optional>
#include <string_view>

namespace vexo {

using ColorTraits = ui::ColorTraits;
using FontSpec = ui::FontSpec;

struct VEXO_EXPORT AppearanceColors {
    ui::Color windowBackground;
    ui::Color stageBackground;
    ui::Color stageBorder;
    ui::Color contentBackground;
    std::optional<ui::Color> sidebarBackground;
    ui::Color tabStripBackground;
    ui::Color text;
    ui::Color secondaryText;
    ui::Color tertiaryText;
    ui::Color separator;
    ui::Color divider;
    ui::Color accent;
    ui::Color tabSelectedFill;
    ui::Color tabSelectedInactiveFill;
    ui::Color tabHoverFill;
    ui::Color tabText;
    ui::Color tabSelectedText;
    ui::Color tabSelectedInactiveText;
    ui::Color focusIndicator;
    ui::Color paneHeaderBackground;
    ui::Color statusBarBackground;
    ui::Color controlFill;
    ui::Color controlRaisedFill;
    ui::Color warning;
    ui::Color error;
    ui::Color success;
    // Not constructor parameters: they start with the built-in defaults.
    ui::Color card;
    ui::Color primaryFill;
    ui::Color onPrimary;
    ui::Color surface;
    ui::Color textOnFill;
    ui::Color statusBarBorder;
    ui::Color panelBorder;
    std::optional<ui::Color> stageEmptyBackground;

    // The first 26 tokens, in order.
    AppearanceColors(ui::Color windowBackground, ui::Color stageBackground, ui::Color stageBorder,
                     ui::Color contentBackground, std::optional<ui::Color> sidebarBackground,
                     ui::Color tabStripBackground, ui::Color text, ui::Color secondaryText, ui::Color tertiaryText,
                     ui::Color separator, ui::Color divider, ui::Color accent, ui::Color tabSelectedFill,
                     ui::Color tabSelectedInactiveFill, ui::Color tabHoverFill, ui::Color tabText,
                     ui::Color tabSelectedText, ui::Color tabSelectedInactiveText, ui::Color focusIndicator,
                     ui::Color paneHeaderBackground, ui::Color statusBarBackground, ui::Color controlFill,
                     ui::Color controlRaisedFill, ui::Color warning, ui::Color error, ui::Color success);

    static AppearanceColors system();
    friend bool operator==(const AppearanceColors&, const AppearanceColors&) = default;
};

struct VEXO_EXPORT AppearancePalette {
    ui::Color red;
    ui::Color yellow;
    ui::Color green;
    ui::Color cyan;
    ui::Color blue;
    ui::Color magenta;

    static AppearancePalette system();
    friend bool operator==(const AppearancePalette&, const AppearancePalette&) = default;
};

struct VEXO_EXPORT TypeScale {
    FontSpec body;
    FontSpec small;
    FontSpec caption;
    FontSpec title;
    FontSpec mono;
    FontSpec tabTitle;
    FontSpec tabTitleSelected;
    FontSpec sidebarRow;
    FontSpec sidebarHeader;
    FontSpec paneHeader;
    FontSpec statusBar;
    FontSpec emptyTitle;

    static TypeScale system();
    friend bool operator==(const TypeScale&, const TypeScale&) = default;
};

struct VEXO_EXPORT Spacing {
    // A label that travels with the steps a style supplies; the kit derives nothing from it.
    enum class Density { compact, regular, spacious };

    Density density;
    double xxs;
    double xs;
    double s;
    double m;
    double l;
    double xl;
    double xxl;

    static Spacing regular();
    friend bool operator==(const Spacing&, const Spacing&) = default;
};
VEXO_EXPORT std::string_view toString(Spacing::Density density);
template <>
VEXO_EXPORT std::optional<Spacing::Density> fromString<Spacing::Density>(std::string_view text);

struct VEXO_EXPORT Radii {
    double small;
    double control;
    double tab;
    double card;
    double panel;

    static Radii system();
    friend bool operator==(const Radii&, const Radii&) = default;
};

// A closed range of lengths: lower bound, then upper bound.
struct ClosedRange {
    double lowerBound;
    double upperBound;
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

struct VEXO_EXPORT ChromeMetrics {
    double toolbarHeight;
    double statusBarHeight;
    double tabStripHeight;
    double tabHeight;
    double tabMinWidth;
    double tabMaxWidth;
    double tabSpacing;
    double tabLeadingInset;
    double tabTrailingInset;
    double tabStripInset;
    double tabCloseSize;
    double sidebarRowHeight;
    double sidebarHeaderHeight;
    double dividerThickness;
    double dividerHitArea;
    double paneHeaderHeight;
    double stageGutter;
    double focusIndicatorThickness;
    double contentPaddingH;
    double contentPaddingV;
    double paneMinimum;
    ClosedRange leftSidebarWidth;
    ClosedRange rightSidebarWidth;

    static ChromeMetrics system();
    friend bool operator==(const ChromeMetrics&, const ChromeMetrics&) = default;
};

struct VEXO_EXPORT Materials {
    enum class Material {
        sidebar,
        headerView,
        titlebar,
        windowBackground,
        underWindowBackground,
        contentBackground,
        popover,
        hudWindow,
        menu,
    };

    std::optional<Material> sidebar;
    std::optional<Material> toast;
    std::optional<Material> palette;  // the command palette

    static Materials system();
    friend bool operator==(const Materials&, const Materials&) = default;
};
VEXO_EXPORT std::string_view toString(Materials::Material material);
template <>
VEXO_EXPORT std::optional<Materials::Material> fromString<Materials::Material>(std::string_view text);
// The visual-effect material of the same name.
VEXO_EXPORT ui::Material nsMaterial(Materials::Material material);

template <>
VEXO_EXPORT std::optional<FontSpec::Weight> fromString<FontSpec::Weight>(std::string_view text);
template <>
VEXO_EXPORT std::optional<FontSpec::Design> fromString<FontSpec::Design>(std::string_view text);

struct VEXO_EXPORT Appearance {
    AppearanceColors colors;
    TypeScale type;
    Spacing spacing;
    Radii radii;
    ChromeMetrics metrics;
    Materials materials;
    SidebarMetrics sidebar;
    AppearancePalette palette;
    ShellAppearance shell;
    ThreadAppearance thread;
    ControlAppearance controls;

    // The seven first groups; the palette, shell, thread and control groups start as the
    // built-in ones and are changed by assigning the fields.
    Appearance(AppearanceColors colors, TypeScale type, Spacing spacing, Radii radii, ChromeMetrics metrics,
               Materials materials, SidebarMetrics sidebar);

    static Appearance system();

    // The row selected-text colour of the controls when `selected` and set, else `fallback`.
    ui::Color selectedRowText(bool selected, const ui::Color& fallback) const;

    friend bool operator==(const Appearance&, const Appearance&) = default;
};

}  // namespace vexo
