// Drag sources, drop destinations and context menus: what a drag carries, which destination a
// drop reaches, and the menu's items as a person finds and taps them.

#include "UI/Driver.h"
#include "UI/Html.h"
#include "UI/Menus.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vexo::ui;

namespace {

// Builds an item with a single type, whose data is the text's bytes without a terminating zero.
PasteboardItem textItem(const std::string& type, const std::string& text) {
    return PasteboardItem{{type, std::vector<std::uint8_t>(text.begin(), text.end())}};
}

}  // namespace

TEST(DragDrop, ADropReachesTheNearestDestinationThatTakesItsType) {
    // Filled by both destinations, so its order and length show where each drop went and that no
    // drop was handled twice.
    std::vector<std::string> took;
    auto tree = render(VStack({
        Text("source").onDrag([] { return textItem("app.thread", "t1"); }),
        VStack({Text("inner"), Text("off").disabled(true)})
            .onDrop({"public.file-url"}, [&](const std::vector<PasteboardItem>&) {
                took.push_back("files");
                return true;
            }),
        Text("plain"),
    }).onDrop({"app.thread"}, [&](const std::vector<PasteboardItem>& items) {
        // Turns the bytes of the first type back into text, "t1" here. It relies on at least one
        // item with at least one type.
        took.push_back("outer " + std::string(items[0].begin()->second.begin(), items[0].begin()->second.end()));
        return true;
    }));
    std::optional<PasteboardItem> dragged = tree.find(byText("source")).drag();
    // Must stop the test on failure, because the value is dereferenced below.
    ASSERT_TRUE(dragged);
    // A view without a drag source gives no item, even though its sibling has one.
    EXPECT_FALSE(tree.find(byText("plain")).drag());

    // The inner destination does not take threads: the outer one gets the drop.
    EXPECT_TRUE(tree.find(byText("inner")).drop({*dragged}));
    EXPECT_TRUE(tree.find(byText("inner")).drop({textItem("public.file-url", "file:///tmp/a")}));
    // Neither destination takes this type, so the drop is reported as refused and nothing is
    // recorded.
    EXPECT_FALSE(tree.find(byText("plain")).drop({textItem("public.png", "")}));
    EXPECT_EQ(took, (std::vector<std::string>{"outer t1", "files"}));

    std::string page = tree.html();
    EXPECT_NE(page.find("draggable=\"true\""), std::string::npos);
    EXPECT_NE(page.find("data-on=\"drop\""), std::string::npos);
}

TEST(DragDrop, AContextMenusItemsAreFoundAndTapped) {
    int closed = 0;
    auto tree = render(Text("tab").contextMenu({Button("Close Tab", [&] { ++closed; }), Divider(),
                                                Button("Close Other Tabs", [] {})}));
    std::vector<Node> items = tree.findAll(byRole(Role::menuItem));
    // The divider between the buttons is not an item. The search starts at the whole tree and
    // still reaches inside the hidden menu.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].tap());
    EXPECT_EQ(closed, 1);
    std::string page = tree.html();
    EXPECT_NE(page.find("data-on=\"context\""), std::string::npos);
    EXPECT_NE(page.find("class=\"vx-context-menu\" role=\"menu\" hidden"), std::string::npos);
    EXPECT_NE(page.find("Close Other Tabs"), std::string::npos);
}
