// The icon button with a pop-up menu of actions, read off its rendered tree.

#include "Waiting/MenuButton.h"

#include "tests/ChatViewHost.h"

#include "UI/Driver.h"

#include <gtest/gtest.h>

namespace vexo::parley {
namespace {

using namespace ui;

// Renders an icon button whose menu entries come from a callback, then checks what is drawn and
// which action runs. Each action records its name, so a tap can be traced to the entry that was
// chosen. The second test covers a symbol name that cannot be drawn.
TEST(MenuButton, ShowsItsItemsWithSeparatorsAndRunsTheChosenOne) {
    std::vector<std::string> ran;
    int asked = 0;
    MenuButton button{.symbol = "ellipsis", .label = "More", .items = [&] {
                          ++asked;
                          return std::vector<MenuButton::Item>{
                              MenuButton::Item("Copy", [&ran] { ran.push_back("copy"); }),
                              MenuButton::Item::separator(),
                              MenuButton::Item("Show Terminal", [&ran] { ran.push_back("terminal"); }),
                          };
                      }};
    auto tree = render(View(button), lookOf(Appearance::system()));
    // The number of times the callback is asked is left open; it must have been asked by the time
    // the tree is read.
    EXPECT_GE(asked, 1);
    auto menu = tree.find(byRole(Role::menu));
    ASSERT_TRUE(menu.exists());
    EXPECT_EQ(menu.accessibilityLabel(), "More");
    EXPECT_EQ(menu.help(), "More");
    EXPECT_TRUE(menu.find(bySymbol("ellipsis")).exists());
    // Three entries give two menu items and one divider, since a separator does not count as an
    // item.
    EXPECT_EQ(menu.findAll(byRole(Role::menuItem)).size(), 2u);
    EXPECT_EQ(menu.findAll(byKind(NodeKind::divider)).size(), 1u);

    ASSERT_TRUE(tree.find(byText("Show Terminal")).tap());
    EXPECT_EQ(ran, std::vector<std::string>{"terminal"});
}

TEST(MenuButton, ASymbolTheTableLacksShowsNoImage) {
    // The entry list is left empty too: the menu must exist even with no icon and nothing to
    // choose.
    auto tree = render(View(MenuButton{.symbol = "no.such.symbol", .label = "More", .items = {}}), lookOf(Appearance::system()));
    EXPECT_TRUE(tree.find(byRole(Role::menu)).exists());
    EXPECT_FALSE(tree.find(byKind(NodeKind::symbol)).exists());
}

}  // namespace
}  // namespace vexo::parley
