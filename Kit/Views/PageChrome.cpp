// The page header, its filter tabs and header buttons.

#include "Kit/PageChrome.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Controls.h"

#include "UI/ButtonStyle.h"
#include "UI/Views.h"

namespace vexo {

using namespace ui;

View PageFilterTabs::body() const {
    const Appearance& theme = env()[vexoAppearance];
    bool rowLook = theme.controls.filterTabUsesRowSelection;
    std::string current = selection.get();
    // Each filter string is at once the label, the value written to the selection and the identity
    // of its button, so the strings must be distinct. Two equal ones would both show as selected.
    auto tabs = forEach(filters, [&](const std::string& filter) {
        bool on = filter == current;
        // Hover is passed as false, so these tabs show no hover fill. With no plain colours given,
        // a selected tab uses the theme's row fill, or the 7% text tint when the theme has none.
        View background = rowLook ? View(VEXORowBackground(on, false, 7, std::nullopt, std::nullopt))
                                  : RoundedRectangle(7).fill(vexoOpacity(theme.colors.text, on ? 0.08 : 0));
        // The background comes after the padding and frame, so it covers the full 28 high tab, and
        // the content shape makes the empty space around the text clickable too.
        View label = Text(filter)
                         .font(Font::system(13, on ? FontWeight::medium : FontWeight::regular))
                         .foreground(on ? theme.colors.text : theme.colors.secondaryText)
                         .padding(Edges::horizontal, 11)
                         .frame({.height = 28})
                         .background(std::move(background))
                         .contentShape(Rectangle());
        // The button's action runs after this body has returned, so it holds its own copies of the
        // selection and the filter string.
        auto select = selection;
        return Button([select, filter] { select.set(filter); }, std::move(label))
            .buttonStyle(ButtonStyle::plain())
            .accessibility({.role = Role::button, .selected = on})
            .id(filter);
    });
    return HStack({.alignment = VAlign::center, .spacing = 2}, std::move(tabs)).accessibilityContainer("Filter");
}

View PageHeader::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // Built once and shown in one of two places: at the end of the title row when there are no
    // filters, else at the end of the filter row.
    View trailingRow = HStack({.alignment = VAlign::center, .spacing = 6}, {trailing ? trailing() : View()});
    // The count appears only from 1 upwards; an unset count and a count of 0 both leave the space
    // empty. Title and count share a baseline although their fonts differ.
    View titleRow = HStack({.alignment = VAlign::firstTextBaseline, .spacing = 10},
                           {
                               Text(title)
                                   .font(theme.shell.displayTitle.font())
                                   .foreground(theme.colors.text)
                                   .lineLimit(1)
                                   .accessibility({.header = true}),
                               count && *count >= 1 ? Text(std::to_string(*count))
                                                          .font(Font::system(13, FontWeight::medium))
                                                          .foreground(theme.colors.tertiaryText)
                                                    : View(),
                               Spacer(8),
                               filters.empty() ? trailingRow : View(),
                           });
    // The title row took a copy of the trailing row only if there are no filters, so moving the
    // trailing row into the filter row below cannot empty something already in use.
    std::vector<View> rows{std::move(titleRow)};
    if (!filters.empty())
        rows.push_back(HStack({.alignment = VAlign::center, .spacing = 6},
                              {PageFilterTabs(filters, filter), Spacer(8), std::move(trailingRow)}));
    return VStack({.alignment = HAlign::leading, .spacing = 14}, std::move(rows));
}

View PageHeaderButton::body() const {
    const Appearance& theme = env()[vexoAppearance];
    // The on state wins over hover: 0.08 when on, 0.05 when only hovered, and 0 for a fully
    // transparent background. The button shows just a symbol, so the help text doubles as its
    // accessibility label.
    double fill = isOn ? 0.08 : hover.get() ? 0.05 : 0;
    return Button(action, Symbol(symbol)
                              .font(Font::system(13.5))
                              .foreground(isOn ? theme.colors.text : theme.colors.secondaryText)
                              .frame({.width = 30, .height = 30})
                              .background(RoundedRectangle(7).fill(vexoOpacity(theme.colors.text, fill)))
                              .contentShape(Rectangle()))
        .buttonStyle(ButtonStyle::plain())
        .onHover([hover = hover](bool inside) { hover.set(inside); })
        .help(help)
        .accessibilityLabel(help);
}

}  // namespace vexo
