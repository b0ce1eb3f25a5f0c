#pragma once

// The sizes of a page's own sidebar (header, rows, section titles, notes), held by the shell
// tokens as `pageSidebar`. In both built-in sets `leading` equals `rowInset` + `rowPadding`, so
// titles, section titles, notes and icon-less row texts start on one line. Plain values.

#include "Kit/Export.h"

#include "UI/Font.h"

namespace vexo {

struct VEXO_EXPORT PageSidebarMetrics {
    double headerHeight;
    ui::FontSpec title;
    double leading;
    double rowInset;
    double rowPadding;
    double rowHeight;
    double rowRadius;
    ui::FontSpec rowFont;
    double rowIconWidth;
    double rowIconSpacing;
    double rowIconSize;
    ui::FontSpec sectionFont;
    double sectionTop;
    double sectionBottom;
    ui::FontSpec noteFont;
    double buttonSize;

    static PageSidebarMetrics standard();
    static PageSidebarMetrics dense();
    friend bool operator==(const PageSidebarMetrics&, const PageSidebarMetrics&) = default;
};

}  // namespace vexo
