// Layouts that read sizes: the lazy adaptive grid, size readers, size watchers, custom layouts and
// scrolling to a view by its id.

#include "UI/AlignedGrid.h"
#include "UI/CustomLayout.h"
#include "UI/Driver.h"
#include "UI/Grid.h"
#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/Layout.h"
#include "UI/Scrolling.h"
#include "UI/SizeReader.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vexo::ui;

namespace {

// A grid of `count` cards 100 points high in a scroll view, counting which cells were built.
View cards(std::size_t count, std::shared_ptr<std::set<std::size_t>> built) {
    // With 100-point cards and 14 between rows, each row takes 114 points; the tests below work
    // out their row counts from that.
    return ScrollView(LazyVGrid({.columns = {.minimum = 250, .maximum = 360, .spacing = 14}, .alignment = HAlign::leading,
                                 .spacing = 14},
                                count, [built](std::size_t index) {
                                    // A set keeps each index once, so building a cell again does
                                    // not raise the count. It is shared because the builder
                                    // outlives this call.
                                    built->insert(index);
                                    return Text("card " + std::to_string(index)).frame({.height = 100}).id(std::to_string(index));
                                }));
}

// Each child below and after the one before it, the container as large as the proposal allows.
class Staircase final : public CustomLayout {
public:
    // The width is cut to the proposal but the height is not: children 30, 50 and 20 wide offered
    // 60 give 60, and offered 390 give 100.
    Size sizeThatFits(Size proposal, std::span<const Size> sizes) const override {
        Size total;
        for (const Size& size : sizes) total = {total.width + size.width, total.height + size.height};
        return {std::min(total.width, proposal.width), total.height};
    }
    // Places children by their sizes alone and ignores the proposal, so the last ones may run past
    // the container's width. Sizes 30 by 10 and 50 by 12 put the third child at (80, 22) from the
    // origin.
    std::vector<Point> placeSubviews(Rect bounds, Size, std::span<const Size> sizes) const override {
        std::vector<Point> origins;
        Point at = bounds.origin;
        for (const Size& size : sizes) {
            origins.push_back(at);
            at = {at.x + size.width, at.y + size.height};
        }
        return origins;
    }
};

}  // namespace

TEST(Layouts, ACustomLayoutPlacesTheChildrenFromTheirSizesThenFromTheDrawnOnes) {
    auto box = [](double width, double height) { return Rectangle().fill(Color::black()).frame({.width = width, .height = height}); };
    auto tree = render(CustomLayoutView(std::make_shared<Staircase>(), {box(30, 10), Text("word").id("word"), box(20, 20)}).padding(5),
                       {}, {70, 400});
    const Node container = tree.find(byKind(NodeKind::stack));
    const double wordWidth = tree.find(byText("word")).idealSize().width;
    const double wordHeight = tree.find(byText("word")).idealSize().height;
    // The node's size includes its padding: 60 of clamped width plus 10, and heights 10, the
    // word's and 20 plus another 10.
    EXPECT_EQ(container.idealSize(), (Size{70, 30 + wordHeight + 10}));  // 60 of width offered inside the padding
    std::string html = tree.html();
    // The last child starts where the word ends on both axes, and the padding is not part of these
    // offsets.
    EXPECT_NE(html.find("left:" + cssNumber(30 + wordWidth) + "px;top:" + cssNumber(10 + wordHeight) + "px"), std::string::npos)
        << html;

    // The page drew the text wider: the last child moves, and the container is drawn again.
    tree.find(byText("word")).reportSize({50, 12});
    // The height becomes 10 + 12 + 20 + 10 = 52, while the width stays at 70 because the
    // children's 100 still exceeds the 60 offered.
    EXPECT_EQ(tree.find(byKind(NodeKind::stack)).idealSize(), (Size{70, 52}));
    EXPECT_NE(tree.html().find("left:80px;top:22px"), std::string::npos) << tree.html();
    const auto& changes = tree.host().lastChanges();
    // The report was about the text, but its siblings' places depend on it, so the container must
    // be listed as updated under its old identity.
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](const Change& change) {
        return change.kind == Change::Kind::updated && change.identity == container.identity();
    }));

    // The width the page gives the container is its proposal.
    container.reportSize({400, 52});
    // The children now have room for their full 30 + 50 + 20 = 100, plus 10 of padding; a wider
    // container does not stretch them.
    EXPECT_EQ(tree.find(byKind(NodeKind::stack)).idealSize(), (Size{110, 52}));
}

TEST(Layouts, GridColumnsFollowTheWidth) {
    GridColumns columns{.minimum = 250, .maximum = 360, .spacing = 14};
    struct Case {
        double width;
        std::size_t columns;
    };
    // n columns need 250n + 14(n - 1) points: 514 for two, 778 for three and 1042 for four, so 960
    // stays at three. A width below the minimum still gives one column.
    for (Case c : {Case{100, 1}, Case{513, 1}, Case{514, 2}, Case{778, 3}, Case{960, 3}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(gridColumnCount(columns, c.width), c.columns);
    }
}

TEST(Layouts, AGridOfAFixedCountKeepsItsColumnsAtAnyWidth) {
    const GridColumns two{.minimum = 10, .maximum = std::numeric_limits<double>::infinity(), .spacing = 10, .count = 2};
    // The count wins over the width: 30 just holds two columns of 10 and their gap, while 2000
    // could hold many more.
    for (double width : {30.0, 300.0, 2000.0}) EXPECT_EQ(gridColumnCount(two, width), 2u) << width;
    for (double width : {300.0, 640.0}) {
        SCOPED_TRACE(width);
        auto tree = render(LazyVGrid({.columns = two, .spacing = 10}, 3, [](std::size_t index) {
                               return Text("cell " + std::to_string(index)).frame({.maxWidth = std::numeric_limits<double>::infinity()});
                           }),
                           {}, {width, 400});
        // Three cells in two rows of two equal columns, 10 apart.
        EXPECT_EQ(tree.find(byKind(NodeKind::grid)).element().gridColumns(), 2u);
        // A fixed count is written out as repeat(2, ...), so the page cannot choose another number
        // of columns by itself.
        EXPECT_NE(tree.html().find("grid-template-columns:repeat(2,minmax(10px,1fr))"), std::string::npos);
    }
}

TEST(Layouts, TheGridBuildsOnlyTheRowsItsScrollViewShows) {
    auto built = std::make_shared<std::set<std::size_t>>();
    auto tree = render(cards(300, built), {}, {800, 600});
    // Three columns in 800 points; 600 visible and half a viewport more: 8 rows of 114 points.
    EXPECT_EQ(tree.find(byKind(NodeKind::grid)).element().gridColumns(), 3u);
    // The 900 points to fill divided by 114 give 7.9, rounded up to 8 rows of 3 cards.
    EXPECT_EQ(built->size(), 24u);
    EXPECT_FALSE(tree.find(byText("card 40")).exists());
    // The rows not built still count, so the content keeps about its full height.
    EXPECT_NEAR(tree.find(byText("card 0")).contentSize().height, 100 * 114 - 14, 1);

    // The view now shows 3000 to 3600, plus half a viewport more. Card 100 is in row 33, at 3762,
    // and so falls in that margin; card 200 is in row 66, at 7524, far below it.
    tree.find(byText("card 0")).scroll({0, 3000});
    EXPECT_TRUE(tree.find(byText("card 100")).exists());
    EXPECT_FALSE(tree.find(byText("card 200")).exists());
    // The rows above those shown are not built either; the space they take stays.
    EXPECT_FALSE(tree.find(byText("card 0")).exists());
    EXPECT_NEAR(tree.find(byText("card 100")).contentSize().height, 100 * 114 - 14, 1);
    std::string html = tree.html();
    // Here the page picks the number of columns itself; min(250px,100%) keeps a column from
    // overflowing a container narrower than 250.
    EXPECT_NE(html.find("grid-template-columns:repeat(auto-fill,minmax(min(250px,100%),1fr))"), std::string::npos);
    EXPECT_NE(html.find("class=\"vx-rest\""), std::string::npos);
}

TEST(Layouts, AMillionRowListKeptAtItsEndBuildsOnlyTheRowsInSight) {
    auto built = std::make_shared<std::set<std::size_t>>();
    // Shared with the render closure, so that the last step can append a row to a tree already
    // rendered.
    auto count = std::make_shared<std::size_t>(1'000'000);
    State<ScrollPosition> position{ScrollPosition{}};
    position.get();
    auto tree = render(
        [built, count, position] {
            // These column settings give a single column, so a cell's index is its row, and each
            // row takes 20 + 4 = 24 points.
            return ScrollView(LazyVGrid({.columns = {.minimum = 0, .maximum = std::numeric_limits<double>::infinity(), .spacing = 0}, .spacing = 4}, *count,
                                        [built](std::size_t index) {
                                            built->insert(index);
                                            return Text("row " + std::to_string(index)).frame({.height = 20});
                                        }))
                .defaultScrollAnchor(UnitPoint::bottom())
                .scrollPosition(position.binding());
        },
        {}, {800, 600});
    // Looked up afresh on each call, since every step changes the tree.
    auto scroller = [&] { return tree.find(byKind(NodeKind::scrollView)); };
    auto atEnd = [&] {
        Node view = scroller();
        return view.scrollOffset().y == view.contentSize().height - view.viewportSize().height;
    };
    // Each step builds the rows in sight, and half a viewport more, and nothing else.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::size_t from, to;  // every row built lies in [from, to]
        std::size_t shown;
    };
    // The steps run in order on one tree, each starting where the one before left it. An offset of
    // 24 * 500,000 puts row 500,000 at the top, and 1e12 lies far past the end, so it must be held
    // to the last row.
    const std::vector<Step> steps{
        {"opened", [] {}, 999'900, 999'999, 999'999},
        {"scrolled to the top", [&] { scroller().scroll({0, 0}); }, 0, 99, 0},
        {"scrolled to the middle", [&] { scroller().scroll({0, 24.0 * 500'000}); }, 499'900, 500'100, 500'000},
        {"scrolled back to the end", [&] { scroller().scroll({0, 1e12}); }, 999'900, 999'999, 999'999},
        {"a row appended and kept in sight",
         [&] {
             *count += 1;
             // The row count is a plain number that no view observes; setting the position is the
             // state change this step makes. The position is read, changed as a copy and set back.
             ScrollPosition ask = position.get();
             ask.scrollTo(ScrollEdge::bottom);
             position.set(ask);
         },
         999'900, 1'000'000, 1'000'000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Brings the tree up to date, so that the cells this step needs are built before they are
        // counted.
        tree.tree();
        // Must stop the test here, because begin() and rbegin() are dereferenced below and an
        // empty set has no element to give.
        ASSERT_FALSE(built->empty());
        EXPECT_LT(built->size(), 100u);
        // The set is ordered, so its first and last elements bound every index built in this step.
        EXPECT_GE(*built->begin(), step.from);
        EXPECT_LE(*built->rbegin(), step.to);
        EXPECT_TRUE(tree.find(byText("row " + std::to_string(step.shown))).exists());
        // There is no gap after the last row, hence the 4 taken off: 23,999,996 points for a
        // million rows.
        EXPECT_NEAR(scroller().contentSize().height, 24.0 * static_cast<double>(*count) - 4, 1);
        const std::string page = tree.html();
        std::size_t cells = 0;
        // Moving one character past each match keeps the search from finding the same cell
        // forever.
        for (std::size_t at = 0; (at = page.find("class=\"vx-cell\"", at)) != std::string::npos; ++at) ++cells;
        EXPECT_LT(cells, 100u);
        // The viewport alone holds 600 / 24 = 25 rows.
        EXPECT_GT(cells, 25u);  // a viewport full and more
        // Emptied so that the next step is judged by its own cells.
        built->clear();
    }
    // After the append the offset must equal the content height less the viewport exactly, with
    // the new row counted.
    EXPECT_TRUE(atEnd());
}

TEST(Layouts, ACellKeepsItsPlaceByIdWhenTheOrderChanges) {
    auto order = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    auto tree = render([order] {
        return LazyVGrid({.columns = {.minimum = 100, .maximum = 200}}, order->size(),
                         [order](std::size_t index) { return Text((*order)[index]).id((*order)[index]); });
    });
    std::uint64_t identity = tree.find(byText("b")).identity();
    *order = {"b", "a"};
    // The order is plain data that the views do not observe, so the host has to be told to build
    // again.
    tree.host().setNeedsUpdate();
    // "b" moved from index 1 to 0 and kept its identity; matched by index, it would have taken
    // over the one "a" had.
    EXPECT_EQ(tree.find(byText("b")).identity(), identity);
}

TEST(Layouts, AReaderBuildsForTheOfferedWidthThenForTheReportedOne) {
    auto tree = render(WidthReader([](double width) { return Text(width >= 980 ? "wide" : "narrow"); }).padding(10),
                       {}, {999, 500});
    EXPECT_TRUE(tree.find(byText("narrow")).exists());  // 999 less 20 of padding
    // Once the page reports a width, it replaces the estimate: 1200 passes the 980 limit even with
    // the padding taken off.
    tree.find(byKind(NodeKind::reader)).reportSize({1200, 500});
    EXPECT_TRUE(tree.find(byText("wide")).exists());
    EXPECT_NE(tree.html().find("data-on=\"size\""), std::string::npos);

    auto framed = render(VStack({WidthReader([](double width) { return Text(std::to_string(static_cast<int>(width))); })})
                             .frame({.maxWidth = 760}),
                         {}, {1400, 900});
    // The frame cuts the 1400 offered to 760 before the reader inside the stack sees it.
    EXPECT_TRUE(framed.find(byText("760")).exists());
}

TEST(Layouts, ASizeWatcherHearsChangesButNotTheFirstSize) {
    auto lines = std::make_shared<int>(1);
    auto heights = std::make_shared<std::vector<double>>();
    auto tree = render([lines, heights] {
        std::vector<View> rows;
        for (int i = 0; i < *lines; ++i) rows.push_back(Text("line").frame({.height = 20}));
        return VStack({.spacing = 0}, std::move(rows)).onSizeChange([heights](Size size) { heights->push_back(size.height); });
    });
    // The first layout is the size later ones are compared with, so it makes no call.
    EXPECT_TRUE(heights->empty());
    *lines = 3;
    tree.host().setNeedsUpdate();
    tree.tree();
    // Three rows of 20 with no spacing give 60, heard once.
    EXPECT_EQ(*heights, std::vector<double>{60});
    tree.host().setNeedsUpdate();
    tree.tree();
    EXPECT_EQ(heights->size(), 1u);  // the same size again is no change
}

TEST(Layouts, ScrollingToAnIdBringsItsBottomToTheBottom) {
    State<ScrollPosition> position{ScrollPosition{}};
    position.get();
    auto tree = render([position] {
        std::vector<View> rows;
        rows.push_back(Text("header").frame({.height = 40}));
        for (int i = 0; i < 10; ++i) rows.push_back(Text("row " + std::to_string(i)).frame({.height = 50}));
        rows.push_back(Rectangle().fill(Color::clear()).frame({.height = 1}).id("end"));
        // The space after the marker makes the content 629 high, so scrolling to its end would
        // give 329; an offset of 281 proves that the marker was the target.
        rows.push_back(Spacer(48));
        return ScrollView(VStack({.spacing = 0}, std::move(rows)).padding(Edges::top, 40))
            .frame({.height = 300})
            .scrollPosition(position.binding());
    });
    ScrollPosition ask = position.get();
    // The anchor lines up the marker's bottom edge with the viewport's bottom: 581 - 300 = 281.
    ask.scrollTo("end", UnitPoint::bottom(), Animation::easeOut(0.2));
    position.set(ask);
    // The marker's bottom edge lies at 40 + 40 + 500 + 1 = 581; the viewport is 300 high.
    EXPECT_EQ(tree.find(byText("row 0")).scrollOffset(), (Point{0, 281}));
    EXPECT_NE(tree.html().find("data-scroll-animation=\"ease-out 0.2s\""), std::string::npos);

    // An id that is not there moves nothing.
    ask = position.get();
    ask.scrollTo("missing", UnitPoint::bottom());
    position.set(ask);
    EXPECT_EQ(tree.find(byText("row 0")).scrollOffset(), (Point{0, 281}));
}

// Headless, an aligned grid places its cells from their estimated sizes: columns as wide as their
// widest cell, rows as tall as their tallest, the cells leading or centred in their column.
TEST(Layouts, AnAlignedGridPlacesItsCellsInColumnsAndRows) {
    auto box = [](double width, double height) { return Rectangle().fill(Color::black()).frame({.width = width, .height = height}); };
    for (HAlign alignment : {HAlign::leading, HAlign::center}) {
        SCOPED_TRACE(static_cast<int>(alignment));
        auto tree = render(Grid({.alignment = alignment, .horizontalSpacing = 10, .verticalSpacing = 3},
                                {GridRow{{box(40, 10).id("a"), box(20, 10).id("b")}},
                                 GridRow{{box(60, 20).id("c"), box(30, 10).id("d")}},
                                 GridRow{{box(10, 10).id("e")}}}));
        const Node grid = tree.find(byKind(NodeKind::stack));
        auto at = [&](const std::string& key) { return originIn(tree.find(byID(key)).element(), grid.element()); };
        // The widest cells, 60 and 30, set the columns, and the tallest, 10, 20 and 10, set the
        // rows; the gaps lie between them and not around them.
        EXPECT_EQ(grid.idealSize(), (Size{60 + 10 + 30, 10 + 3 + 20 + 3 + 10}));
        // The share of a column's spare width that goes before the cell: "a" is 40 wide in a
        // column of 60, so centring moves it by 20 * 0.5 = 10.
        const double shift = alignment == HAlign::center ? 0.5 : 0;
        EXPECT_EQ(at("a"), (Point{20 * shift, 0}));
        EXPECT_EQ(at("b"), (Point{70 + 10 * shift, 0}));
        EXPECT_EQ(at("c"), (Point{0, 13}));
        // Within its row a cell is centred under both alignments: "d" is 10 high in a row of 20
        // and sits 5 lower.
        EXPECT_EQ(at("d"), (Point{70, 13 + 5}));
        EXPECT_EQ(at("e"), (Point{50 * shift, 36}));
    }
}
