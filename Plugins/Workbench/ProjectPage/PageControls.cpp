// Cards, chips and round buttons of the project page, and its list rows.

#include "ProjectPage/PageControls.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::workbench {

using namespace ui;

// Draws the themed building blocks that the project page assembles into its header and lists.
// Colours and corner radii come from the appearance in the environment, so callers pass content,
// flags and actions but no styling. Clickable pieces wrap a drawn label in a plain button, leaving
// the look to the label. A card list is made by building rows, passing them through dividedRows
// and handing the result to a card.
View CardGroup::body() const {
    const Appearance& a = env()[vexoAppearance];
    Shape card = RoundedRectangle(a.radii.card);
    return VStack({.alignment = HAlign::center, .spacing = 0}, content)
        .background(card.fill(a.colors.surface))
        .overlay(card.strokeBorder(a.colors.separator, 1));
}

View ChipLabel::body() const {
    const Appearance& a = env()[vexoAppearance];
    // Hovering raises the background opacity from 0.05 to 0.09. The text colour depends on the
    // warning flag alone.
    bool hovering = hover.get();
    return HStack({.spacing = 4}, {Symbol(symbol).font(Font::system(10, FontWeight::medium)), Text(title).lineLimit(1)})
        .font(Font::system(12))
        .foreground(warn ? a.colors.warning : a.colors.secondaryText)
        .padding(Edges::horizontal, 8)
        .frame({.height = 22})
        .background(Capsule().fill(a.colors.text.opacity(hovering ? 0.09 : 0.05)))
        .contentShape(Capsule())
        .onHover([hover = hover](bool inside) { hover.set(inside); });
}

// The label keeps the hover state itself, so the button adds just the action, the tooltip and the
// spoken title.
View Chip::body() const {
    return Button(action, ChipLabel(symbol, title, warn))
        .buttonStyle(ButtonStyle::plain())
        .help(help)
        .accessibilityLabel(title);
}

View roundSymbol(const std::string& symbol) {
    const Appearance& a = env()[vexoAppearance];
    return Symbol(symbol)
        .font(Font::system(13, FontWeight::medium))
        .foreground(a.colors.secondaryText)
        .frame({.width = 30, .height = 30})
        .background(Circle().fill(a.colors.controlFill));
}

// A symbol has no text of its own, so the help string serves as both tooltip and accessibility
// label.
View RoundButton::body() const {
    return Button(action, roundSymbol(symbol)).buttonStyle(ButtonStyle::plain()).help(help).accessibilityLabel(help);
}

// The caller owns the hover state: it passes the current value in and gets changes back through
// the callback.
View listRow(View leading, View text, bool hover, std::function<void(bool)> onHover, std::function<void()> action,
             std::string help) {
    const Appearance& a = env()[vexoAppearance];
    // The arrow stays in the layout at opacity 0 when not hovered, so the text does not shift or
    // get cut differently as the pointer enters. The rectangular content shape makes the gaps
    // between the parts count as the row too.
    View label = HStack({.spacing = 12},
                        {std::move(leading).frame({.width = 16}), std::move(text), Spacer(8),
                         Symbol("arrow.up.right")
                             .font(Font::system(10, FontWeight::semibold))
                             .foreground(a.colors.tertiaryText)
                             .opacity(hover ? 1 : 0)})
                     .padding(Edges::horizontal, 14)
                     .frame({.minHeight = 46})
                     .contentShape(Rectangle())
                     .background(Rectangle().fill(hover ? a.colors.text.opacity(0.035) : Color::clear()));
    return Button(std::move(action), std::move(label))
        .buttonStyle(ButtonStyle::plain())
        .help(std::move(help))
        .onHover(std::move(onHover));
}

std::vector<View> dividedRows(std::vector<View> rows) {
    std::vector<View> out;
    // For n rows the result holds 2n - 1 views, for example 5 for 3 rows, so this reservation is
    // enough. No rows give an empty result.
    out.reserve(rows.size() * 2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // In a listRow the text starts at 14 + 16 + 12 = 42 points, so an indent of 40 leaves the
        // icon column free of lines.
        if (i > 0) out.push_back(Divider().padding(Edges::leading, 40));
        out.push_back(std::move(rows[i]));
    }
    return out;
}

}  // namespace vexo::workbench
