#pragma once

// The theme's sizes for what sidebars hold: `SidebarMetrics` for the content of sidebar panels
// (the `sidebar` group of the theme) and `SidebarSectionMetrics` for the headers of sidebar
// sections (held by the shell tokens). Plain values.

#include "Kit/Export.h"

#include "UI/Font.h"

namespace vexo {

using FontSpec = ui::FontSpec;

struct VEXO_EXPORT SidebarMetrics {
    double rowPaddingV;
    double rowLineSpacing;
    double rowIndent;
    double statusMarkSize;
    double fieldHeight;
    double fieldPaddingH;
    FontSpec fieldFont;
    double barInsetH;
    double barInsetV;
    double switchPaddingH;
    double switchPaddingV;
    FontSpec switchFont;
    FontSpec monoDetail;
    double panelPadding;
    double sectionSpacing;
    double sectionHeaderSpacing;
    FontSpec panelText;

    static SidebarMetrics system();
    friend bool operator==(const SidebarMetrics&, const SidebarMetrics&) = default;
};

struct VEXO_EXPORT SidebarSectionMetrics {
    double headerHeight;
    FontSpec title;
    bool uppercaseTitle;
    double inset;
    double contentBottom;
    double chevronSize;
    FontSpec badge;
    double buttonSize;
    double buttonSymbolSize;
    bool separates;

    static SidebarSectionMetrics standard();
    static SidebarSectionMetrics dense();
    friend bool operator==(const SidebarSectionMetrics&, const SidebarSectionMetrics&) = default;
};

}  // namespace vexo
