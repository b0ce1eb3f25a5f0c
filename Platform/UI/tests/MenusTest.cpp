// Menus: items, dividers and submenus as roles in the rendered tree, acting on them, their key
// equivalents and their HTML.

#include "UI/Driver.h"
#include "UI/Menus.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexo::ui;

namespace {

// Builds one File menu and checks it from several sides: the roles and labels in the rendered
// tree, taps and key equivalents, shortcut text and HTML. Each enabled item appends its name to
// the caller's vector when it runs, so a test can compare what ran, and in what order, with what
// it asked for. The items keep the raw pointer to that vector, which must therefore outlive the
// rendered tree. A disabled item, a divider and a submenu are there so that each kind of entry is
// covered.
View fileMenu(std::vector<std::string>* ran) {
    return Menu("File", {
        Button("New", [ran] { ran->push_back("New"); }).keyboardShortcut({{"n"}, EventModifiers::command}),
        Button("Close", [ran] { ran->push_back("Close"); }).disabled(true),
        Divider(),
        Menu("Export", {Button("As PDF", [ran] { ran->push_back("As PDF"); })}),
        Button("Other Folder\u2026", [ran] { ran->push_back("Other"); })
            .keyboardShortcut({{"o"}, EventModifiers::command | EventModifiers::shift}),
    });
}

}  // namespace

TEST(Menus, ItemsDividersAndSubmenusReadInOrder) {
    std::vector<std::string> ran;
    auto tree = render(VStack({fileMenu(&ran), Button("Plain", [] {})}));
    auto menu = tree.find(byLabel("File"));
    EXPECT_EQ(menu.role(), Role::menu);
    std::vector<std::string> entries;
    // The search includes the menu it starts from, so "menu:File" comes first, and submenu items
    // follow their submenu's title in reading order.
    for (const Node& node : menu.findAll(byRole(Role::menuItem) || byRole(Role::separator) || byRole(Role::menu)))
        entries.push_back(std::string(toString(node.role())) + ":" +
                          (node.role() == Role::separator ? "" : node.accessibilityLabel().value_or("")));
    EXPECT_EQ(entries, (std::vector<std::string>{"menu:File", "menuItem:New", "menuItem:Close", "separator:",
                                                 "menu:Export", "menuItem:As PDF", "menuItem:Other Folder\u2026"}));
    // The same Button type reads as a menu item inside a menu and as a button outside one.
    EXPECT_EQ(tree.find(byLabel("Plain")).role(), Role::button);
    EXPECT_FALSE(tree.find(byLabel("Close")).isEnabled());
    EXPECT_EQ(tree.find(byLabel("New")).keyboardShortcut(), (KeyboardShortcut{{"n"}, EventModifiers::command}));
}

TEST(Menus, EnabledItemsActByTapAndByTheirKeys) {
    std::vector<std::string> ran;
    auto tree = render(fileMenu(&ran));
    // An item in a submenu can be tapped without opening the menus above it.
    EXPECT_TRUE(tree.find(byLabel("As PDF")).tap());
    // A disabled item refuses the tap and its action does not run, so "Close" is missing from the
    // list below.
    EXPECT_FALSE(tree.find(byLabel("Close")).tap());
    EXPECT_TRUE(tree.key({{"o"}, EventModifiers::command | EventModifiers::shift}));
    // The modifiers must match in full: without Shift, the "o" shortcut does not fire and the key
    // is reported as unused.
    EXPECT_FALSE(tree.key({{"o"}, EventModifiers::command}));
    EXPECT_EQ(ran, (std::vector<std::string>{"As PDF", "Other"}));
}

TEST(Menus, ShortcutsReadAsMenusShowThem) {
    // Command is written as Ctrl, and the letter is shown as a capital whatever its case in the
    // shortcut.
    EXPECT_EQ(shortcutText({{"k"}, EventModifiers::command | EventModifiers::shift}), "Ctrl+Shift+K");
    // Control also reads as Ctrl, so the text alone does not tell the two modifiers apart.
    EXPECT_EQ(shortcutText({{"`"}, EventModifiers::control}), "Ctrl+`");
    EXPECT_EQ(shortcutText({KeyEquivalent::leftArrow(), EventModifiers::command | EventModifiers::option}), "Ctrl+Alt+Left");
    EXPECT_EQ(shortcutText(KeyboardShortcut::defaultAction()), "Enter");
}

TEST(Menus, HtmlShowsItemsWithTheirKeysAndSeparators) {
    std::vector<std::string> ran;
    std::string page = render(fileMenu(&ran)).html();
    EXPECT_NE(page.find("<summary class=\"vx-menu-title\">File</summary>"), std::string::npos) << page;
    EXPECT_NE(page.find("role=\"menuitem\""), std::string::npos);
    EXPECT_NE(page.find("<span class=\"vx-key\">Ctrl+Shift+O</span>"), std::string::npos);
    EXPECT_NE(page.find("role=\"separator\""), std::string::npos);
    // "Close" is the one disabled item in this menu, so this match has to come from it.
    EXPECT_NE(page.find("role=\"menuitem\" disabled"), std::string::npos);
}

// A menu whose title is drawn in a colour from around it (a dimmed row of actions) draws its items
// in its own colours: they look as enabled as they are.
TEST(Menus, ItemsKeepTheirOwnColourUnderATitlesColour) {
    const View menu = HStack({Menu("More", Text("\u2026 title"), {Button("Copy", [] {}), Button("Show Terminal", [] {})})})
                          .foreground(Color::system(SystemColor::systemRed));
    auto tree = render(menu);
    // Reads the colour a text inherits from around it; an empty value means that none was set for
    // it.
    const auto colourOf = [&tree](const std::string& text) { return tree.find(byText(text)).environment().foregroundColor; };
    // Shows that the outer red does reach the title, without which the two checks below would
    // prove nothing.
    EXPECT_TRUE(colourOf("\u2026 title").has_value());
    EXPECT_FALSE(colourOf("Copy").has_value());
    EXPECT_FALSE(colourOf("Show Terminal").has_value());
}
