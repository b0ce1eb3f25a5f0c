// The sidebar's row-like button.

#include "Sidebar/SidebarButton.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/ButtonStyle.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Draws the button from its stored values and the hover state: the handler at the end writes that
// state, and the background and trailing symbol read it.
View SidebarButton::body() const {
    const Appearance& a = env()[vexoAppearance];
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    View trailing;
    // Both conditions are needed: the optional is dereferenced below, and without hover the view
    // stays empty.
    if (trailingSymbol && hover.get())
        trailing = Symbol(*trailingSymbol).font(Font::system(9, FontWeight::semibold)).foreground(a.colors.tertiaryText);
    // The indent goes into the leading padding, inside the background, so the highlight keeps its
    // full width while the symbol and title move in.
    View label = HStack({.alignment = VAlign::center, .spacing = m.rowIconSpacing},
                        {Symbol(symbol)
                             .font(Font::system(m.rowIconSize))
                             .frame({.width = m.rowIconWidth})
                             .foreground(a.colors.secondaryText),
                         Text(title).font(m.rowFont.font()).lineLimit(1).foreground(secondaryText ? a.colors.secondaryText
                                                                                                  : a.colors.text),
                         Spacer(4), std::move(trailing)})
                     .padding(EdgeInsets{0, m.rowPadding + indent, 0, m.rowPadding})
                     .frame({.maxWidth = infinity, .minHeight = m.rowHeight, .alignment = Alignment::leading()})
                     .contentShape(Rectangle())
                     .background(VEXORowBackground(selected, hover.get(), m.rowRadius, std::nullopt, std::nullopt));
    // The handler captures its own copy of the state handle, since it runs after this call has
    // returned.
    return Button(action, std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); });
}

}  // namespace vexo::parley
