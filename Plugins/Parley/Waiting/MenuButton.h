#pragma once

// An icon button that opens a pop-up menu of actions: the menu's items come from `items`, asked
// each time the button is drawn; an item without an action is a separator. A stand-alone control
// for any view of the plug-in. Main thread.

#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace vexo::parley {

struct MenuButton {
    struct Item {
        std::string title;
        std::function<void()> action;

        Item(std::string title, std::function<void()> action) : title(std::move(title)), action(std::move(action)) {}
        // A line between groups of items.
        static Item separator() { return Item("", nullptr); }
    };

    // A symbol name; a name the symbol table lacks shows no image.
    std::string symbol;
    // The button's accessibility label and tool tip.
    std::string label;
    std::function<std::vector<Item>()> items;

    ui::View body() const;
};

}  // namespace vexo::parley
