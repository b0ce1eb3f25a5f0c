// The step library: which kinds a search lists, and picking with the pointer, the arrows and Return.

#include "Graph/StepLibrary.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"

#include <gtest/gtest.h>

namespace vexo::clockwork {
namespace {

using namespace ui;

// Checks the step library at two levels: the static search, which turns a text into an ordered
// list of kinds, and the rendered list, driven through keys, pointer and typed text. The view
// reports picks and closing through callbacks that write to the fixture's members, where the tests
// read them. Search results are compared by display name, so that order and content both count.
std::vector<std::string> names(const std::vector<NodeKind>& kinds) {
    std::vector<std::string> out;
    for (NodeKind kind : kinds) out.emplace_back(name(kind));
    return out;
}

TEST(StepLibrary, ASearchListsTheKindsWhoseNameOrSummaryHoldsIt) {
    EXPECT_EQ(StepLibrary::kinds("").size(), 16u);
    EXPECT_EQ(StepLibrary::kinds("").front(), NodeKind::manual);
    struct Case {
        const char* search;
        std::vector<std::string> listed;
    };
    // A match may come from the summary alone: "Agent" does not hold "if" and "Shell" does not
    // hold "folder", yet both are listed, while "Notify" holds "if" in its name. The fourth case
    // shows that the search is trimmed and ignores case.
    const Case cases[] = {
        {"git", {"GitHub"}},
        {"folder", {"Folder", "Shell", "Clear Folders"}},
        {"if", {"Agent", "Notify", "If"}},
        {" \tIF ", {"Agent", "Notify", "If"}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(names(StepLibrary::kinds(c.search)), c.listed);
    }
}

class Library : public ::testing::Test {
protected:
    std::vector<NodeKind> picked;
    int closed = 0;
    // The callbacks write to `picked` and `closed`, so those are declared first: they exist before
    // the tree is rendered and outlive it.
    Rendered tree = render([this] {
        return View(StepLibrary{[this](NodeKind kind) { picked.push_back(kind); }, [this] { ++closed; }});
    });

    ui::Node field() const { return tree.find(byKind(ui::NodeKind::textField)); }
    bool highlighted(NodeKind kind) const { return tree.find(byID(std::string(toString(kind)))).isSelected(); }
    void press(KeyEquivalent key) const { tree.key({std::move(key), EventModifiers::none}); }
};

TEST_F(Library, ReturnPicksTheHighlightedRowWhichTheArrowsAndThePointerMove) {
    EXPECT_TRUE(field().isFocused()) << "typing starts a search at once";
    EXPECT_TRUE(highlighted(NodeKind::manual));
    field().submit();
    EXPECT_EQ(picked, std::vector<NodeKind>{NodeKind::manual});

    press(KeyEquivalent::upArrow());
    EXPECT_TRUE(highlighted(NodeKind::manual)) << "Up on the first keeps it";
    press(KeyEquivalent::downArrow());
    // Two steps down from manual reach hourly, the third row of the unfiltered list.
    press(KeyEquivalent::downArrow());
    EXPECT_TRUE(highlighted(NodeKind::hourly));
    tree.find(byID("shell")).hover();
    EXPECT_TRUE(highlighted(NodeKind::shell));
    field().submit();
    EXPECT_EQ(picked.back(), NodeKind::shell);

    // Shell is highlighted at this point and is itself among the matches, so landing on Folder
    // shows that a new search resets the highlight and does not follow the old kind.
    field().type("folder");
    EXPECT_TRUE(highlighted(NodeKind::folder)) << "a new search highlights its first match";
    // The search leaves three rows, so two presses reach the last one and the other three must
    // change nothing.
    for (int i = 0; i < 5; ++i) press(KeyEquivalent::downArrow());
    EXPECT_TRUE(highlighted(NodeKind::clear)) << "Down stops at the last";
    tree.find(byText("Folder")).tap();
    EXPECT_EQ(picked.back(), NodeKind::folder);

    // The count is 1 after three picks and one Escape, so picking does not call the close
    // callback.
    press(KeyEquivalent::escape());
    EXPECT_EQ(closed, 1);
}

TEST_F(Library, WithNoMatchReturnPicksNothing) {
    field().type("zzz");
    EXPECT_TRUE(tree.findAll(byRole(Role::button) && byText("Run Button")).empty());
    // With no rows, Down has nothing to move to, and the Return that follows must not pick a kind
    // left over from the full list.
    press(KeyEquivalent::downArrow());
    field().submit();
    EXPECT_TRUE(picked.empty());
}

}  // namespace
}  // namespace vexo::clockwork
