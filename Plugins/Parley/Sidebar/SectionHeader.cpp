// The sidebar's section title line.

#include "Sidebar/SectionHeader.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Lays out the title and trailing view on one line. An empty `trailing` function is not called but
// replaced by an empty view, and the leading padding leaves out the row inset that the enclosing
// list adds.
View SectionHeader::body() const {
    const Appearance& a = env()[vexoAppearance];
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    return HStack({.alignment = VAlign::center},
                  {Text(title).font(m.sectionFont.font()).foreground(a.colors.tertiaryText).accessibility({.header = true}),
                   Spacer(), trailing ? trailing() : View()})
        .padding(EdgeInsets{m.sectionTop, m.leading - m.rowInset, m.sectionBottom, 2});
}

}  // namespace vexo::parley
