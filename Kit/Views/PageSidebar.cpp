// The page sidebar views.

#include "Kit/PageSidebar.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/Views.h"

namespace vexo {

using namespace ui;

namespace {
// Looked up on each call instead of being stored, so every body below draws with the theme of its
// current environment.
const Appearance& theme() { return env()[vexoAppearance]; }
}  // namespace

View PageSidebarHeader::body() const {
    const Appearance& a = theme();
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    // The trailing side is padded by the row inset plus 2 rather than by the leading metric, so
    // the trailing controls line up with the rows' edge, not with the title's margin.
    return HStack({.alignment = VAlign::center, .spacing = 4},
                  {
                      Text(title).font(m.title.font()).foreground(a.colors.text).lineLimit(1).accessibility({.header = true}),
                      Spacer(),
                      trailing ? trailing() : View(),
                  })
        .padding(Edges::leading, m.leading)
        .padding(Edges::trailing, m.rowInset + 2)
        .frame({.height = m.headerHeight});
}

View PageSidebarIconButton::body() const {
    const Appearance& a = theme();
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    // The active state changes only the symbol's colour; there is no background. The content shape
    // therefore matters, as it makes the whole square clickable and not just the symbol's strokes.
    return Button(action, Symbol(symbol)
                              .font(Font::system(m.rowIconSize))
                              .foreground(active ? a.colors.text : a.colors.secondaryText)
                              .frame({.width = m.buttonSize, .height = m.buttonSize})
                              .contentShape(Rectangle()))
        .buttonStyle(ButtonStyle::plain())
        .help(help)
        .accessibilityLabel(help);
}

// Wraps a title and optional symbol in a label closure, so body has a single path for plain and
// custom labels. The closure owns both strings and copies them each time, because body may ask for
// the label again.
PageSidebarRow::PageSidebarRow(std::string title, std::optional<std::string> symbol, bool selected,
                               std::function<void()> action)
    : selected(selected), action(std::move(action)),
      label([title = std::move(title), symbol = std::move(symbol)] { return View(PageSidebarRowLabel(title, symbol)); }) {}

View PageSidebarRow::body() const {
    const Appearance& a = theme();
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    // Font and colour are set on the whole row, so any label inherits them. The row is stretched
    // to the full width before the background is added, which makes the highlight and the click
    // area span the sidebar instead of hugging the text.
    View row = HStack({.alignment = VAlign::center, .spacing = m.rowIconSpacing}, {label()})
                   .font(m.rowFont.font())
                   .foreground(a.selectedRowText(selected, a.colors.text))
                   .padding(Edges::horizontal, m.rowPadding)
                   .frame({.maxWidth = infinity, .minHeight = m.rowHeight, .alignment = Alignment::leading()})
                   .background(VEXORowBackground(selected, hovering.get(), m.rowRadius, std::nullopt, std::nullopt))
                   .contentShape(Rectangle());
    // The row inset is added outside the button and after the hover handler. The highlight
    // therefore stops short of the sidebar's edges, and the pointer in that margin does not count
    // as hovering.
    View button = Button(action, std::move(row))
                      .buttonStyle(ButtonStyle::plain())
                      .onHover([hovering = hovering](bool inside) { hovering.set(inside); })
                      .padding(Edges::horizontal, m.rowInset);
    if (selected) return std::move(button).accessibility({.selected = true});
    return button;
}

View PageSidebarRowLabel::body() const {
    const PageSidebarMetrics& m = theme().shell.pageSidebar;
    // A group rather than a stack, so the symbol and title become direct children of the row's
    // HStack and get its icon spacing. The fixed symbol width lines up titles across rows with
    // different symbols; a row without a symbol reserves no space.
    return Group({
        symbol ? Symbol(*symbol).font(Font::system(m.rowIconSize)).frame({.width = m.rowIconWidth}).opacity(0.85) : View(),
        Text(title).lineLimit(1),
    });
}

View PageSidebarSection::body() const {
    const Appearance& a = theme();
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    // The insets run top, leading, bottom, trailing, so the leading metric is used on both sides.
    return Text(title)
        .font(m.sectionFont.font())
        .foreground(a.colors.tertiaryText)
        .lineLimit(1)
        .padding(EdgeInsets{m.sectionTop, m.leading, m.sectionBottom, m.leading})
        .frame({.maxWidth = infinity, .alignment = Alignment::leading()})
        .accessibility({.header = true});
}

View PageSidebarNote::body() const {
    const Appearance& a = theme();
    const PageSidebarMetrics& m = a.shell.pageSidebar;
    // Unlike the titles above, a note has no line limit and may wrap to the sidebar's width.
    return Text(text)
        .font(m.noteFont.font())
        .foreground(a.colors.tertiaryText)
        .padding(EdgeInsets{6, m.leading, 6, m.leading})
        .frame({.maxWidth = infinity, .alignment = Alignment::leading()});
}

}  // namespace vexo
