#pragma once

// Menus: a title and its items. An item is a button (its title, its action, a key equivalent
// given with `keyboardShortcut`, its enabled state with `disabled`), a divider, or a menu of its
// own (a submenu). A menu in the tree is the pop-up its front shows from the title (or from a label
// view); the headless driver finds its items by role (`Role::menuItem`, `Role::separator`,
// `Role::menu`) and taps them. An item may carry a check mark (`CheckedItem`), and an inline picker
// lays out one checked item per choice. Main thread.

#include "UI/Keyboard.h"
#include "UI/State.h"
#include "UI/View.h"

#include <string>
#include <vector>

namespace vexo::ui {

View Menu(std::string title, std::vector<View> items);
// A menu shown from `label`; `title` names it for assistive technologies.
View Menu(std::string title, View label, std::vector<View> items);
// An item with a check mark in front while `checked`; assistive technologies read it as checked.
View CheckedItem(std::string title, bool checked, std::function<void()> action);
// An inline picker: the title as a section heading, then one checked item per option, the one equal
// to the selection checked; choosing an item writes its option.
View Picker(std::string title, std::vector<std::string> options, Binding<std::string> selection);
// A thin line between groups of items; in a stack, a line across it.
View Divider();

// A shortcut as this computer's keyboard writes it: its modifiers, then its key upper-cased
// ("Ctrl+Shift+K"); the command and control keys are both Ctrl; named keys by their names
// ("Enter", "Esc", "Left").
std::string shortcutText(const KeyboardShortcut& shortcut);

}  // namespace vexo::ui
