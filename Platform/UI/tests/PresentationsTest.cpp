// Popovers and confirmation dialogs bound to a flag: shown while it holds, closed by the person
// (Escape, dismissing, a dialog's buttons) through the flag, and drawn as HTML.

#include "UI/Presentations.h"

#include "UI/Driver.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

// A flag whose copies all refer to the same value: a closure that captures a copy changes what the
// test and the view read.
struct Shown {
    std::shared_ptr<rt::Observable<bool>> value = std::make_shared<rt::Observable<bool>>(false);
    Binding<bool> binding() const {
        // Copied to a local so that the closures share ownership of the value and do not depend on
        // this object, which may be gone before the binding.
        auto held = value;
        return Binding<bool>([held] { return held->get(); }, [held](bool on) { held->set(on); });
    }
};

TEST(Presentations, APopoverHangsFromItsAnchorWhileItsFlagHolds) {
    Shown open;
    auto tree = render([&] {
        return popover(Button([open] { open.value->set(!open.value->peek()); }, Symbol("doc.on.doc")).accessibilityLabel("Files"),
                       open.binding(), [] { return VStack({Text("Outputs"), Text("a.txt")}).padding(14); });
    });
    EXPECT_FALSE(tree.find(byText("Outputs")).exists());

    // The button flips the flag from false to true, and the content closure then has a place in
    // the tree.
    ASSERT_TRUE(tree.find(byLabel("Files")).tap());
    ASSERT_TRUE(tree.find(byText("a.txt")).exists());
    const std::string page = tree.html();
    EXPECT_NE(page.find("vx-popover"), std::string::npos);
    // Unlike the confirmation dialog, a popover lays no backdrop over the page.
    EXPECT_EQ(page.find("vx-backdrop"), std::string::npos);

    // It closes by itself (a click elsewhere) and by Escape, each writing false.
    ASSERT_TRUE(tree.find(byText("a.txt")).dismiss());
    EXPECT_FALSE(open.value->peek());
    EXPECT_FALSE(tree.find(byText("Outputs")).exists());
    open.value->set(true);
    // The flag was raised directly this time, not by the button; the key is reported as handled
    // because something was there to close.
    EXPECT_TRUE(tree.key({KeyEquivalent::escape(), EventModifiers::none}));
    EXPECT_FALSE(open.value->peek());
}

TEST(Presentations, AConfirmationDialogRunsItsActionThenCloses) {
    Shown shown;
    std::vector<std::string> runs;
    auto tree = render([&] {
        // The action captures the flag by copy and the list by reference, so it can note whether
        // the dialog was still up when it ran.
        return confirmationDialog(Text("Page"), shown.binding(),
                                  {.title = "Delete this thread?",
                                   .actions = {{.title = "Delete",
                                                .role = ButtonRole::destructive,
                                                .action = [&runs, shown] {
                                                    // Still shown while the action runs.
                                                    runs.push_back(shown.value->peek() ? "delete while shown" : "delete");
                                                }}},
                                   .message = "It goes to the Trash."});
    });
    EXPECT_FALSE(tree.find(byRole(Role::sheet)).exists());
    shown.value->set(true);
    auto dialog = tree.find(byRole(Role::sheet));
    ASSERT_TRUE(dialog.exists());
    // The title also serves as the label of the sheet for accessibility.
    EXPECT_EQ(dialog.accessibilityLabel(), "Delete this thread?");
    EXPECT_TRUE(dialog.find(byText("It goes to the Trash.")).exists());
    EXPECT_TRUE(tree.find(byText("Page")).exists());
    EXPECT_NE(tree.html().find("class=\"vx-backdrop\""), std::string::npos);

    // Cancel and Escape only close it.
    ASSERT_TRUE(tree.find(byText("Cancel")).tap());
    EXPECT_FALSE(shown.value->peek());
    shown.value->set(true);
    EXPECT_TRUE(tree.key({KeyEquivalent::escape(), EventModifiers::none}));
    EXPECT_FALSE(shown.value->peek());
    // Closing by either way must not run the destructive action.
    EXPECT_TRUE(runs.empty());

    shown.value->set(true);
    ASSERT_TRUE(tree.find(byText("Delete")).tap());
    EXPECT_EQ(runs, std::vector<std::string>{"delete while shown"});
    // The action does not touch the flag, so it is the dialog that lowers it, after the action has
    // returned.
    EXPECT_FALSE(shown.value->peek());
    EXPECT_FALSE(tree.find(byText("Delete")).exists());
}

}  // namespace
