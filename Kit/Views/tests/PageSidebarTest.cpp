// The page sidebar views under the standard and dense metrics.

#include "Kit/PageSidebar.h"

#include "ThemeFixture.h"

#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace ui;
using testing::themed;

// Renders sidebar sections, rows, notes and headers, with chosen metrics placed in an otherwise
// standard appearance, and reads positions and colours back from the tree. Alignment is checked by
// adding up leading padding from a text out to the root, so views that split their indent
// differently can still be compared. Row fills are read from the background of the stack around
// the title, before and after simulated hovers. Several checks climb a fixed number of parents, so
// they depend on how the row nests its views.
Appearance withMetrics(const PageSidebarMetrics& metrics) {
    Appearance theme = Appearance::system();
    theme.shell.pageSidebar = metrics;
    return theme;
}

// The leading padding of an element and of every view around it.
double leadingInset(Node node) {
    double total = 0;
    // The walk ends when a parent no longer exists, so the root's padding is counted too. A row
    // may spread its indent over several views where a section title carries it in one padding;
    // the sum makes the two equal.
    for (; node.exists(); node = node.parent()) total += node.padding().leading;
    return total;
}

using testing::labelAt;

TEST(PageSidebar, RowTextsLineUpWithSectionTitlesInBothSets) {
    // Running both sets ties the alignment to the metrics' own values and not to one fixed number.
    for (const PageSidebarMetrics& metrics : {PageSidebarMetrics::standard(), PageSidebarMetrics::dense()}) {
        // The header height tells which metric set failed.
        SCOPED_TRACE(metrics.headerHeight);
        auto tree = render(VStack({PageSidebarSection("Library"), PageSidebarRow("Inbox", std::nullopt, false, [] {}),
                                   PageSidebarRow("Drafts", "doc", false, [] {}), PageSidebarNote("Notes wrap.")}),
                           themed(withMetrics(metrics)));
        double section = leadingInset(tree.find(byText("Library")));
        EXPECT_EQ(section, metrics.rowInset + metrics.rowPadding);
        // This row has no symbol, so its text starts right at the inset, level with the section
        // title.
        EXPECT_EQ(leadingInset(tree.find(byText("Inbox"))), section);
        EXPECT_EQ(leadingInset(tree.find(byText("Notes wrap."))), section);
        // With a symbol, the title starts one icon column and one gap further in.
        auto icon = tree.find(bySymbol("doc"));
        EXPECT_EQ(icon.frames().at(0).width, metrics.rowIconWidth);
        EXPECT_DOUBLE_EQ(icon.opacity(), 0.85);
        EXPECT_EQ(icon.font(), Font::system(metrics.rowIconSize));
        // Two parents up from the title is the row's stack, whose spacing is the gap between icon
        // and title. std::get throws if another kind of view sits there, so a change in nesting
        // shows up here.
        auto stack = std::get<StackContent>(tree.find(byText("Drafts")).parent().parent().element().node().content);
        EXPECT_EQ(stack.spacing, metrics.rowIconSpacing);
        EXPECT_EQ(tree.find(byText("Drafts")).font(), metrics.rowFont.font());
    }
}

TEST(PageSidebar, SectionsNeverWrapNotesDo) {
    auto tree = render(VStack({PageSidebarSection("Pinned"), PageSidebarNote("One. Two. Three.")}),
                       themed(withMetrics(PageSidebarMetrics::dense())));
    auto section = tree.find(byText("Pinned"));
    EXPECT_EQ(section.lineLimit(), 1u);
    EXPECT_TRUE(section.isHeader());
    EXPECT_EQ(section.font(), FontSpec(11, FontWeight::medium).font());
    EXPECT_EQ(section.color(), Color::system(SystemColor::tertiaryLabel).resolve(ColorTraits{}));
    EXPECT_EQ(section.padding(), (EdgeInsets{12, 14, 4, 14}));
    auto note = tree.find(byText("One. Two. Three."));
    // No line limit is what lets the note wrap, in contrast to the section's limit of 1.
    EXPECT_EQ(note.lineLimit(), std::nullopt);
    // The same 14 on both sides as the section title, so the two texts start on one edge.
    EXPECT_EQ(note.padding(), (EdgeInsets{6, 14, 6, 14}));
    // An unbounded maximum width lets the note take all the width it is offered.
    EXPECT_EQ(note.frames().at(0).maxWidth, infinity);
}

TEST(PageSidebar, RowsHighlightFromHoverAndSelectionNotFromTheirMargin) {
    int taps = 0;
    auto tree = render(VStack({PageSidebarRow("Inbox", "tray", false, [&taps] { ++taps; }),
                               PageSidebarRow("Sent", std::nullopt, true, [] {})}),
                       themed(Appearance::system()));
    // Each call searches the tree again, so the same helper can read the fill before and after a
    // hover.
    auto fillOf = [&tree](const std::string& title) {
        // Text, then the label's group, then the row's stack that carries the background.
        for (const auto& shape :
             tree.find(byText(title)).parent().parent().backgrounds().at(0).findAll(byKind(NodeKind::shape)))
            if (shape.shape().paint == ShapeContent::Paint::fill) return shape.color();
        return RGBA{};
    };
    // An idle row is plain clear, unlike the header buttons, which keep the label colour at alpha
    // 0.
    EXPECT_EQ(fillOf("Inbox"), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(fillOf("Sent"), labelAt(0.07));
    EXPECT_TRUE(tree.find(byText("Sent")).isSelected());
    EXPECT_FALSE(tree.find(byText("Inbox")).isSelected());
    EXPECT_EQ(tree.find(byText("Sent")).color(), Color::system(SystemColor::label).resolve(ColorTraits{}));

    // The button with its margin outside the hover and click area.
    auto button = tree.find(byText("Inbox")).parent().parent().parent();
    // The button is one level outside the stack that `fillOf` reads. The assertion guards this
    // climb before the padding modifier is looked up and dereferenced.
    ASSERT_EQ(button.kind(), NodeKind::button);
    // The index picks out the button's padding among its modifiers, so the pointer lands in the
    // margin that padding adds. The row must stay clear there.
    button.hoverMargin(*button.modifierIndex<mod::Padding>());
    EXPECT_EQ(fillOf("Inbox"), (RGBA{0, 0, 0, 0}));
    tree.find(byText("Inbox")).hover();
    EXPECT_EQ(fillOf("Inbox"), labelAt(0.04));
    tree.unhover();
    EXPECT_EQ(fillOf("Inbox"), (RGBA{0, 0, 0, 0}));
    tree.find(byText("Inbox")).tap();
    EXPECT_EQ(taps, 1);

    Appearance styled = Appearance::system();
    // The default selected text is the label colour; a theme that sets `selectedText` replaces it,
    // here with white, which resolves to 1, 1, 1, 1.
    styled.controls.row.selectedText = Color::hex("#ffffff");
    auto styledTree = render(PageSidebarRow("Sent", std::nullopt, true, [] {}), themed(styled));
    EXPECT_EQ(styledTree.find(byText("Sent")).color(), (RGBA{1, 1, 1, 1}));
}

TEST(PageSidebar, HeaderKeepsItsHeightAndOneLine) {
    auto tree = render(PageSidebarHeader("A very long title that will not fit in any sidebar at all",
                                         [] { return View(PageSidebarIconButton("plus", "New Note", false, [] {})); }),
                       themed(Appearance::system()));
    auto title = tree.find(byKind(NodeKind::text));
    EXPECT_EQ(title.lineLimit(), 1u);
    EXPECT_TRUE(title.isHeader());
    EXPECT_EQ(title.font(), FontSpec(17, FontWeight::semibold).font());
    auto header = tree.root();
    EXPECT_EQ(header.frames().at(0).height, 52);
    // The ideal height equals the fixed frame height, so even a title too long for the sidebar
    // cannot make the header taller.
    EXPECT_EQ(header.idealSize().height, 52);
    EXPECT_EQ(header.padding(), (EdgeInsets{0, 16, 0, 10}));

    auto icon = tree.find(bySymbol("plus"));
    EXPECT_EQ(icon.color(), Color::system(SystemColor::secondaryLabel).resolve(ColorTraits{}));
    EXPECT_EQ(icon.frames().at(0).width, 26);
    EXPECT_EQ(icon.help(), "New Note");
    EXPECT_EQ(tree.find(byLabel("New Note")).role(), Role::button);

    // The third argument marks the button active, which moves its symbol from the secondary label
    // colour to the full label colour.
    auto active = render(PageSidebarIconButton("plus", "New Note", true, [] {}), themed(Appearance::system()));
    EXPECT_EQ(active.find(bySymbol("plus")).color(), Color::system(SystemColor::label).resolve(ColorTraits{}));
}

}  // namespace
}  // namespace vexo
