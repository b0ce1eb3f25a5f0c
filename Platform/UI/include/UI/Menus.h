#pragma once

// Menus: a title and its items. An item is a button (its title, its action, a key equivalent
// given with `keyboardShortcut`, its enabled state with `disabled`), a divider, or a menu of its
// own (a submenu). A menu in the tree is the pop-up its front shows from the title; the headless
// driver finds its items by role (`Role::menuItem`, `Role::separator`, `Role::menu`) and taps them.
// Main thread.

#include "UI/Keyboard.h"
#include "UI/View.h"

#include <string>
#include <vector>

namespace vexo::ui {

View Menu(std::string title, std::vector<View> items);
// A thin line between groups of items; in a stack, a line across it.
View Divider();

// A shortcut as menus show it: the symbols of its modifiers ("⌃⌥⇧⌘") and its key, upper-cased
// ("⇧⌘K"); the arrow, return, escape, tab, delete and space keys by their symbols.
std::string shortcutText(const KeyboardShortcut& shortcut);

}  // namespace vexo::ui
