// Menus and dividers, and how a shortcut reads in a menu.

#include "UI/Menus.h"

#include "Base/TextCase.h"

#include "UI/ButtonStyle.h"
#include "UI/ViewNode.h"
#include "UI/Views.h"


namespace vexo::ui {

// Builds menus, checked rows, pickers and dividers as views, and spells out keyboard shortcuts as
// text. Menus and dividers each fill a new ViewNode, which becomes constant once it is wrapped in
// a View. A picker has no node kind of its own here: it is a group of a header and one CheckedItem
// per option, and choosing a row writes to the binding.
View Menu(std::string title, std::vector<View> items) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::menu;
    node->content = MenuContent{std::move(title)};
    node->children = std::move(items);
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

// The label becomes the first child and the items follow, so two items give three children. The
// true in MenuContent marks this layout; without it the label could not be told from an item.
View Menu(std::string title, View label, std::vector<View> items) {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::menu;
    node->content = MenuContent{std::move(title), true};
    node->children.reserve(items.size() + 1);
    node->children.push_back(std::move(label));
    for (View& item : items) node->children.push_back(std::move(item));
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

View CheckedItem(std::string title, bool checked, std::function<void()> action) {
    // The mark's place is kept when unchecked, so the titles line up.
    View mark = Symbol("checkmark").opacity(checked ? 1 : 0).accessibilityHidden();
    // The mark is hidden from accessibility, so the checked state is passed here explicitly, along
    // with the plain title as label.
    return Button(std::move(action), HStack({.spacing = 6}, {std::move(mark), Text(title)}))
        .accessibility({.label = title, .role = Role::menuItem, .checked = checked});
}

View Picker(std::string title, std::vector<std::string> options, Binding<std::string> selection) {
    // Read once, so the marks show the selection as it was when the picker was built. If it
    // matches no option, no row is checked; an option listed twice gives two rows with the same
    // id.
    std::string selected = selection.get();
    std::vector<View> items;
    items.push_back(Text(title).foreground(Color::system(SystemColor::secondaryLabel)).accessibility({.header = true}));
    // The action captures copies of the binding and the option because it runs after this
    // function's parameters are gone.
    for (const std::string& option : options)
        items.push_back(CheckedItem(option, option == selected, [selection, option] { selection.set(option); }).id(option));
    return Group(std::move(items)).accessibilityContainer(title);
}

View Divider() {
    auto node = std::make_shared<ViewNode>();
    node->kind = NodeKind::divider;
    node->content = DividerContent{};
    return View(std::shared_ptr<const ViewNode>(std::move(node)));
}

// Modifiers come out in a fixed order whatever the set, so Shift and Command with "s" give
// "Ctrl+Shift+S". Caps lock, numeric pad and function flags are left out.
std::string shortcutText(const KeyboardShortcut& shortcut) {
    // The command key is the Ctrl key here, as the page reads it; the control key is too.
    std::string text;
    if (contains(shortcut.modifiers, EventModifiers::command) || contains(shortcut.modifiers, EventModifiers::control))
        text += "Ctrl+";
    if (contains(shortcut.modifiers, EventModifiers::option)) text += "Alt+";
    if (contains(shortcut.modifiers, EventModifiers::shift)) text += "Shift+";
    const KeyEquivalent& key = shortcut.key;
    struct Named {
        KeyEquivalent key;
        const char* name;
    };
    const Named named[] = {{KeyEquivalent::returnKey(), "Enter"},      {KeyEquivalent::escape(), "Esc"},
                           {KeyEquivalent::tab(), "Tab"},              {KeyEquivalent::deleteKey(), "Backspace"},
                           {KeyEquivalent::deleteForward(), "Delete"}, {KeyEquivalent::space(), "Space"},
                           {KeyEquivalent::leftArrow(), "Left"},       {KeyEquivalent::rightArrow(), "Right"},
                           {KeyEquivalent::upArrow(), "Up"},           {KeyEquivalent::downArrow(), "Down"},
                           {KeyEquivalent::home(), "Home"},            {KeyEquivalent::end(), "End"},
                           {KeyEquivalent::pageUp(), "Page Up"},       {KeyEquivalent::pageDown(), "Page Down"}};
    // Named keys are tried first because their characters are control codes, private-use
    // characters or a space, which would not read as text.
    for (const Named& entry : named)
        if (entry.key == key) return text + entry.name;
    return text + base::uppercased(key.character);
}

}  // namespace vexo::ui
