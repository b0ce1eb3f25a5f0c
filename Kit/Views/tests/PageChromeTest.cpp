// The page header, its filter tabs and header buttons, read off rendered trees.

#include "Kit/PageChrome.h"

#include "ThemeFixture.h"

#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace ui;
using testing::themed;

// Renders page headers, filter tabs and header buttons under a given appearance, finds elements by
// text, label, role or symbol, and compares their fonts, colours, frames and backgrounds with
// exact values. The selection lives in a State outside the tree and reaches the views through its
// binding, so a tap can be checked both in the state and in a fresh look-up. Expected fills take
// the system label colour under default traits and replace its alpha, so even a fill at alpha 0
// must carry the label's red, green and blue.
RGBA textAt(double alpha) {
    RGBA rgba = Color::system(SystemColor::label).resolve(ColorTraits{});
    rgba.alpha = alpha;
    return rgba;
}

// The button shows only a symbol, so the accessibility label is what the layout test searches for.
View trailingButton() { return Button([] {}, Symbol("plus")).accessibilityLabel("Add"); }

TEST(PageChrome, HeaderShowsTheCountFromOne) {
    State<std::string> filter("All");
    struct Case {
        std::optional<std::int64_t> count;
        bool shown;
    };
    // The cases sit on both sides of the limit: no count, 0 and -3 stay hidden, and 1 is the
    // smallest count shown.
    for (const Case& c : {Case{std::nullopt, false}, Case{0, false}, Case{-3, false}, Case{1, true}, Case{12, true}}) {
        // -100 stands for "no count" in failure output, because it differs from the real counts in
        // the list.
        SCOPED_TRACE(c.count.value_or(-100));
        auto tree = render(PageHeader("Automations", c.count, {}, filter.binding()), themed(Appearance::system()));
        auto title = tree.find(byText("Automations"));
        EXPECT_TRUE(title.isHeader());
        EXPECT_EQ(title.font(), FontSpec(26, FontWeight::semibold).font());
        EXPECT_EQ(title.lineLimit(), 1u);
        auto texts = tree.findAll(byRole(Role::staticText));
        // With an empty filter list the title is the only other static text, so the count, when
        // shown, is the second one.
        EXPECT_EQ(texts.size(), c.shown ? 2u : 1u);
        if (c.shown) {
            EXPECT_EQ(texts[1].text(), std::to_string(*c.count));
            EXPECT_EQ(texts[1].font(), Font::system(13, FontWeight::medium));
            EXPECT_EQ(texts[1].color(), Color::system(SystemColor::tertiaryLabel).resolve(ColorTraits{}));
            // On the title's baseline.
            EXPECT_EQ(std::get<StackContent>(texts[1].parent().element().node().content).alignment.vertical,
                      VAlign::firstTextBaseline);
        }
    }
}

TEST(PageChrome, TrailingContentSitsOnTheTitleRowOrTheFilterRow) {
    State<std::string> filter("Running");
    auto plain = render(PageHeader("Projects", 3, {}, filter.binding(), trailingButton), themed(Appearance::system()));
    auto rows = plain.root().children();
    // An assertion, not an expectation, because the next line indexes the row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].find(byLabel("Add")).exists());
    // An empty tab list leaves out the filter group altogether instead of leaving an empty one.
    EXPECT_FALSE(plain.find(byLabel("Filter")).exists());

    auto filtered = render(PageHeader("Projects", 3, {"All", "Running"}, filter.binding(), trailingButton),
                           themed(Appearance::system()));
    rows = filtered.root().children();
    // Tabs add a second row, and the trailing button moves down to it from the title row.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].find(byLabel("Add")).exists());
    auto filterRow = rows[1].children();
    ASSERT_EQ(filterRow.size(), 3u);
    EXPECT_EQ(filterRow[0].accessibilityLabel(), "Filter");
    // The spacer takes the free width between the tabs and the button, which keeps them at
    // opposite ends of the row.
    EXPECT_EQ(filterRow[1].kind(), NodeKind::spacer);
    EXPECT_TRUE(filterRow[2].find(byLabel("Add")).exists());
    EXPECT_TRUE(filtered.find(byText("Running")).isSelected());
    EXPECT_FALSE(filtered.find(byText("All")).isSelected());
}

TEST(PageChrome, FilterTabsSelectByExactText) {
    // Differs from the "Running" tab only in case. No tab may be selected, so matching is
    // case-sensitive and an unknown selection does not fall back to the first tab.
    State<std::string> selection("running");
    auto tree = render(PageFilterTabs({"All", "Running", "Failed"}, selection.binding()), themed(Appearance::system()));
    for (const auto& tab : tree.findAll(byRole(Role::button))) EXPECT_FALSE(tab.isSelected());

    // The tap writes the tab's own text through the binding, replacing "running" with "Running".
    tree.find(byText("Running")).tap();
    EXPECT_EQ(selection.get(), "Running");
    auto running = tree.find(byText("Running"));
    EXPECT_TRUE(running.isSelected());
    EXPECT_EQ(running.role(), Role::staticText);
    EXPECT_EQ(running.font(), Font::system(13, FontWeight::medium));
    EXPECT_EQ(running.color(), Color::system(SystemColor::label).resolve(ColorTraits{}));
    EXPECT_EQ(running.padding(), (EdgeInsets{0, 11, 0, 11}));
    EXPECT_EQ(running.frames().at(0).height, 28);
    EXPECT_EQ(running.backgrounds().at(0).color(), textAt(0.08));
    auto all = tree.find(byText("All"));
    EXPECT_EQ(all.font(), Font::system(13));
    EXPECT_EQ(all.color(), Color::system(SystemColor::secondaryLabel).resolve(ColorTraits{}));
    EXPECT_EQ(all.backgrounds().at(0).color(), textAt(0));
    // Being selected does not take away the button role: all three tabs still count.
    EXPECT_EQ(tree.findAll(byRole(Role::button)).size(), 3u);
    EXPECT_EQ(tree.find(byLabel("Filter")).role(), Role::group);

    Appearance rows = Appearance::system();
    // With this flag the selected tab uses the row background, which is made of shapes, so its
    // colour is read from a shape and not from the background itself.
    rows.controls.filterTabUsesRowSelection = true;
    auto rowTree = render(PageFilterTabs({"All", "Running"}, selection.binding()), themed(rows));
    auto selectedFill = rowTree.find(byText("Running")).backgrounds().at(0).find(byKind(NodeKind::shape));
    // The row background's fill: the text colour at 0.07, radius 7.
    bool found = false;
    // Only a shape painted as a fill is compared. The flag `found` is needed because the loop
    // would pass without checking anything if no such shape existed.
    for (const auto& shape : rowTree.find(byText("Running")).backgrounds().at(0).findAll(byKind(NodeKind::shape)))
        if (shape.shape().paint == ShapeContent::Paint::fill) {
            EXPECT_EQ(shape.color(), textAt(0.07));
            EXPECT_EQ(shape.shape().shape, RoundedRectangle(7));
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(selectedFill.exists());
}

TEST(PageChrome, HeaderButtonsFillWhenOnOrHovered) {
    int presses = 0;
    // Each call renders a separate tree, while `presses` is shared by reference across them.
    auto show = [&](bool on) {
        return render(PageHeaderButton("plus", "New Automation", on, [&presses] { ++presses; }), themed(Appearance::system()));
    };
    auto off = show(false);
    auto symbol = off.find(bySymbol("plus"));
    EXPECT_EQ(symbol.backgrounds().at(0).color(), textAt(0));
    EXPECT_EQ(symbol.color(), Color::system(SystemColor::secondaryLabel).resolve(ColorTraits{}));
    EXPECT_EQ(symbol.font(), Font::system(13.5));
    EXPECT_EQ(symbol.frames().at(0).width, 30);
    symbol.hover();
    // The symbol is looked up again so that the colour is read from the tree as it stands after
    // the hover.
    EXPECT_EQ(off.find(bySymbol("plus")).backgrounds().at(0).color(), textAt(0.05));
    EXPECT_EQ(off.find(byLabel("New Automation")).help(), "New Automation");
    off.find(bySymbol("plus")).tap();
    EXPECT_EQ(presses, 1);

    auto on = show(true);
    on.find(bySymbol("plus")).hover();
    // Being on outranks hovering: the fill stays at 0.08 and does not drop to the hover value of
    // 0.05.
    EXPECT_EQ(on.find(bySymbol("plus")).backgrounds().at(0).color(), textAt(0.08));
    EXPECT_EQ(on.find(bySymbol("plus")).color(), Color::system(SystemColor::label).resolve(ColorTraits{}));
}

}  // namespace
}  // namespace vexo
