// Controls made of views: toggles in both styles, spinners, check-marked menu items and inline
// pickers, menus drawn from a label, text-field focus tied to a binding, and sheets bound to a
// flag; each as the driver reads it and as HTML.

#include "UI/Controls.h"
#include "UI/Driver.h"
#include "UI/Menus.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

// A flag kept outside the views, as a model field would be.
struct Flag {
    // Held by shared pointer, so copies of a Flag share one value, and a change through one copy
    // is seen through the others.
    std::shared_ptr<rt::Observable<bool>> value = std::make_shared<rt::Observable<bool>>(false);
    Binding<bool> binding() const {
        // The closures hold the pointer rather than the Flag, so a binding stays usable after the
        // Flag it came from is gone.
        auto held = value;
        return Binding<bool>([held] { return held->get(); }, [held](bool on) { held->set(on); });
    }
};

struct Choice {
    // The starting text matches neither option of the picker below, so no option is the selection
    // until the test sets one.
    std::shared_ptr<rt::Observable<std::string>> value = std::make_shared<rt::Observable<std::string>>("Recent");
    Binding<std::string> binding() const {
        auto held = value;
        return Binding<std::string>([held] { return held->get(); }, [held](std::string text) { held->set(std::move(text)); });
    }
};

}  // namespace

TEST(ControlViews, TogglesFlipTheirValueInEitherStyle) {
    for (ToggleStyle style : {ToggleStyle::checkbox, ToggleStyle::switchStyle}) {
        SCOPED_TRACE(static_cast<int>(style));
        Flag flag;
        auto tree = render(View(Toggle("Show new projects", flag.binding())).toggleStyle(style));
        auto toggle = tree.find(byLabel("Show new projects"));
        EXPECT_EQ(toggle.role(), style == ToggleStyle::switchStyle ? Role::switchToggle : Role::checkBox);
        EXPECT_EQ(toggle.isChecked(), false);
        // The tap lands on the caption, which must flip the toggle just as the control itself
        // would.
        EXPECT_TRUE(tree.find(byText("Show new projects")).tap());
        EXPECT_TRUE(flag.value->peek());
        // Looked up again so that the state read is the one after the tap.
        EXPECT_EQ(tree.find(byLabel("Show new projects")).isChecked(), true);
        std::string html = tree.html();
        EXPECT_NE(html.find(style == ToggleStyle::switchStyle ? "role=\"switch\"" : "role=\"checkbox\""), std::string::npos);
        EXPECT_NE(html.find("aria-checked=\"true\""), std::string::npos);
    }
}

TEST(ControlViews, SpinnersTakeTheirControlSize) {
    auto tree = render(HStack({ProgressView(ControlSize::mini), ProgressView(ControlSize::small)}));
    auto spinners = tree.findAll(byRole(Role::progressIndicator));
    ASSERT_EQ(spinners.size(), 2u);
    // The size comes from the control size alone: 10 points square for mini, 16 for small.
    EXPECT_EQ(spinners[0].idealSize(), (Size{10, 10}));
    EXPECT_EQ(spinners[1].idealSize(), (Size{16, 16}));
    EXPECT_NE(tree.html().find("class=\"vx-spinner\""), std::string::npos);
}

TEST(ControlViews, AnInlinePickerChecksTheSelectionAndWritesThePick) {
    Choice sort;
    // The view is built in a function, so it can be built again with the new selection after sort
    // changes.
    auto tree = render([&] {
        return Menu("Sort", Symbol("arrow.up.arrow.down"),
                    {Picker("Sort", {"Recent activity", "Name"}, sort.binding()),
                     CheckedItem("Plain", false, [] {})});
    });
    auto menu = tree.find(byRole(Role::menu));
    EXPECT_EQ(menu.accessibilityLabel(), "Sort");
    EXPECT_TRUE(menu.find(bySymbol("arrow.up.arrow.down")).exists());  // the label
    // Changed from outside the menu: the check mark has to follow the value, not just taps.
    sort.value->set("Name");
    std::vector<std::string> checked;
    // Goes over all the items, the plain one included, so the comparison below also proves that
    // nothing else is checked. The label is read only for checked items, which must have one.
    for (const Node& item : tree.findAll(byRole(Role::menuItem)))
        if (item.isChecked() == true) checked.push_back(*item.accessibilityLabel());
    EXPECT_EQ(checked, std::vector<std::string>{"Name"});
    EXPECT_TRUE(tree.find(byLabel("Recent activity")).tap());
    // The picker writes the text of the option itself, not its position.
    EXPECT_EQ(sort.value->peek(), "Recent activity");
    EXPECT_EQ(tree.find(byLabel("Recent activity")).isChecked(), true);
    // This item's mark is a fixed false given by its maker, so picking in the neighbouring picker
    // leaves it alone.
    EXPECT_EQ(tree.find(byLabel("Plain")).isChecked(), false);

    std::string html = tree.html();
    // The menu is drawn as a symbol only, so its title has to survive as the accessible label.
    EXPECT_NE(html.find("<summary class=\"vx-menu-title\" aria-label=\"Sort\"><svg"), std::string::npos);
    EXPECT_NE(html.find("aria-checked=\"true\""), std::string::npos);
}

TEST(ControlViews, FocusFollowsTheBindingAndTheField) {
    Flag focused;
    std::string text;
    // The bindings refer to local strings, which must be declared before the tree so that they
    // outlive it.
    auto fieldText = Binding<std::string>([&text] { return text; }, [&text](std::string value) { text = std::move(value); });
    std::string other;
    auto otherText = Binding<std::string>([&other] { return other; }, [&other](std::string value) { other = std::move(value); });
    auto tree = render([&] {
        return VStack({TextField("Search projects", fieldText).focused(focused.binding()).id("search"),
                       TextField("Other", otherText).id("other")});
    });
    auto search = tree.find(byID("search"));
    EXPECT_FALSE(search.isFocused());
    // The binding asks for the focus: the field takes it once evaluated.
    focused.value->set(true);
    // Called only to have the views evaluated; the result is not used.
    tree.tree();
    EXPECT_TRUE(tree.find(byID("search")).isFocused());
    EXPECT_NE(tree.html().find("autofocus data-focused"), std::string::npos);
    // The person moves to the other field: the binding hears that the search field lost it.
    EXPECT_TRUE(tree.find(byID("other")).type("x"));
    EXPECT_FALSE(focused.value->peek());
    EXPECT_FALSE(tree.find(byID("search")).isFocused());
    // And coming back writes true again.
    EXPECT_TRUE(tree.find(byID("search")).focus());
    EXPECT_TRUE(focused.value->peek());
}

TEST(ControlViews, ASheetShowsWhileItsFlagHoldsAndDismissingClearsIt) {
    Flag presented;
    int closed = 0;
    auto tree = render([&] {
        // The counter is captured by reference, the flag by copy. The copy shares its value with
        // the test's flag, so clearing it in the button's action closes this very sheet.
        return VStack({Text("Page")}).sheet(presented.binding(), [&closed, flag = presented] {
            return VStack({Text("New project"), Button("Cancel", [&closed, flag] {
                               ++closed;
                               flag.value->set(false);
                           })});
        });
    });
    EXPECT_FALSE(tree.find(byRole(Role::sheet)).exists());
    presented.value->set(true);
    auto sheet = tree.find(byRole(Role::sheet));
    ASSERT_TRUE(sheet.exists());
    EXPECT_TRUE(sheet.find(byText("New project")).exists());
    EXPECT_NE(tree.html().find("class=\"vx-backdrop\""), std::string::npos);
    EXPECT_NE(tree.html().find("role=\"dialog\" aria-modal=\"true\""), std::string::npos);

    // Escape dismisses it through the binding.
    EXPECT_TRUE(tree.key({KeyEquivalent::escape(), EventModifiers::none}));
    EXPECT_FALSE(presented.value->peek());
    // Nothing removes the sheet directly: it goes because the flag it is bound to is now false.
    EXPECT_FALSE(tree.find(byRole(Role::sheet)).exists());

    presented.value->set(true);
    EXPECT_TRUE(tree.find(byText("Cancel")).tap());
    // One, not two: the earlier Escape cleared the flag without running the Cancel button's
    // action.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(tree.find(byText("New project")).exists());

    presented.value->set(true);
    // Asked of a text inside the sheet, so the request has to find its way to the sheet around it.
    EXPECT_TRUE(tree.find(byText("New project")).dismiss());
    EXPECT_FALSE(presented.value->peek());
}

TEST(ControlViews, AContextMenuRidesAlongHiddenAndItsItemsAct) {
    int hidden = 0;
    auto tree = render(Text("Card").contextMenu({Button("Open", [] {}), Divider(), Button("Hide", [&hidden] { ++hidden; })}));
    // The menu is reached through the view that carries it, without opening it first.
    std::vector<Node> menus = tree.find(byText("Card")).contextMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].role(), Role::menu);
    // Three entries but two items: the divider does not count as one.
    EXPECT_EQ(menus[0].findAll(byRole(Role::menuItem)).size(), 2u);
    EXPECT_TRUE(menus[0].find(byLabel("Hide")).tap());
    EXPECT_EQ(hidden, 1);
    std::string html = tree.html();
    EXPECT_NE(html.find("data-on=\"context\""), std::string::npos);
    // The page carries the menu with the hidden attribute, yet the driver could find and tap its
    // items above.
    EXPECT_NE(html.find("<div class=\"vx-context-menu\" role=\"menu\" hidden>"), std::string::npos);
}
