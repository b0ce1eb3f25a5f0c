// The page's section titles, outlined row boxes, labelled rows and chips.

#include "Page/FormComponents.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Accessibility.h"
#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Shape.h"
#include "UI/Views.h"

namespace vexo::clockwork {

using namespace ui;

// Small views that share one look: they read colours from the environment's appearance each time
// body() runs, so a caller passes only content. BoxRows calls its content function to get the rows
// and draws boxOutline() behind them, and each BoxRow brings its own divider. Chips goes through a
// binding, so the chosen value stays with the caller.
View boxOutline() { return RoundedRectangle(14).strokeBorder(env()[vexoAppearance].colors.text.opacity(0.09), 1); }

View SectionTitle::body() const {
    return Text(text).font(Font::system(13, FontWeight::semibold)).foreground(env()[vexoAppearance].colors.secondaryText);
}

View BoxRows::body() const {
    return VStack({.spacing = 0}, content())
        .font(Font::system(13))
        .padding(Edges::horizontal, 16)
        .background(boxOutline());
}

View BoxRow::body() const {
    const Appearance& a = env()[vexoAppearance];
    View row = HStack({.spacing = 8}, {Text(label), Spacer(12),
                                       HStack({.spacing = 8}, control()).foreground(a.colors.secondaryText)})
                   .frame({.minHeight = 42});
    // The divider belongs to the row above it, so the last row of a box passes false to avoid a
    // line along the outline.
    return VStack({.spacing = 0}, {std::move(row), divider ? Divider().opacity(0.6) : View()});
}

View Chips::body() const {
    const Appearance& a = env()[vexoAppearance];
    const std::string chosen = selection.get();
    std::vector<View> chips;
    // The option's text is title, value and view id at once, so the options must be distinct. A
    // selection that equals none of them leaves every chip unchosen.
    for (const std::string& option : options) {
        const bool on = option == chosen;
        chips.push_back(Button([binding = selection, option] { binding.set(option); },
                               Text(option)
                                   .font(Font::system(13, on ? FontWeight::medium : FontWeight::regular))
                                   .foreground(on ? a.colors.text : a.colors.secondaryText)
                                   .padding(Edges::horizontal, 12)
                                   .frame({.height = 28})
                                   .background(Capsule().fill(a.colors.text.opacity(on ? 0.08 : 0)))
                                   .contentShape(Capsule()))
                            .buttonStyle(ButtonStyle::plain())
                            .accessibility({.selected = on})
                            .id(option));
    }
    return HStack({.spacing = 4}, std::move(chips));
}

}  // namespace vexo::clockwork
