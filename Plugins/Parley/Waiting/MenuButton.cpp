// The icon button and its menu.

#include "Waiting/MenuButton.h"

#include "Kit/AppearanceCenter.h"

#include "UI/ButtonStyle.h"
#include "UI/Menus.h"
#include "UI/Symbols.h"
#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

// Calls `items` at every draw and turns each item into a button or, when it has no action, a
// divider. An unset `items` gives an empty menu.
View MenuButton::body() const {
    const Appearance& a = env()[vexoAppearance];
    std::vector<View> entries;
    if (items) {
        std::size_t index = 0;
        for (Item& item : items()) {
            View entry = item.action ? Button(item.title, std::move(item.action)) : Divider();
            // Ids are positions with separators counted: an action, a separator and an action get
            // 0, 1 and 2.
            entries.push_back(std::move(entry).id(static_cast<std::int64_t>(index++)));
        }
    }
    View image = hasSymbol(symbol) ? Symbol(symbol).font(Font::system(13)) : View();
    return Menu(label, std::move(image).foreground(a.colors.secondaryText), std::move(entries))
        .buttonStyle(ButtonStyle::plain())
        .help(label)
        .accessibilityLabel(label);
}

}  // namespace vexo::parley
