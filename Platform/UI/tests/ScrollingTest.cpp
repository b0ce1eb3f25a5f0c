// Scroll views: offsets kept inside the content, requests applied after the content is measured,
// offset reports, their HTML, and the native scroll view with its clip view and layout.

#include "UI/Driver.h"
#include "UI/NativeScrollView.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexo::ui;

namespace {

// Rows 20 points high under a 100 point viewport; `rows` may grow between evaluations.
struct Rows {
    std::shared_ptr<int> rows;
    std::shared_ptr<std::vector<Point>> reported;
    State<ScrollPosition> position;

    View body() const {
        std::vector<View> lines;
        for (int i = 0; i < *rows; ++i) lines.push_back(Text("row " + std::to_string(i)).frame({.height = 20}));
        auto seen = reported;
        return ScrollView(VStack({.spacing = 0}, std::move(lines)))
            .frame({.height = 100})
            .scrollPosition(position.binding())
            .onScrollOffsetChange([seen](Point offset) { seen->push_back(offset); });
    }
};

}  // namespace

TEST(Scrolling, ThePersonScrollsWithinTheContent) {
    auto rows = std::make_shared<int>(20);
    auto reported = std::make_shared<std::vector<Point>>();
    auto tree = render(Rows{rows, reported, ScrollPosition{}});
    auto row = tree.find(byText("row 3"));
    EXPECT_EQ(row.contentSize().height, 400);
    EXPECT_EQ(row.viewportSize().height, 100);
    EXPECT_EQ(row.scrollOffset(), (Point{0, 0}));
    EXPECT_TRUE(reported->empty());  // the offset it starts at is not a change

    EXPECT_TRUE(row.scroll({5, 120}));
    EXPECT_EQ(row.scrollOffset(), (Point{0, 120}));  // it scrolls vertically only
    EXPECT_TRUE(row.scroll({0, 1000}));
    EXPECT_EQ(row.scrollOffset(), (Point{0, 300}));
    EXPECT_TRUE(row.scroll({0, -5}));
    EXPECT_EQ(tree.find(byRole(Role::scrollArea)).scrollOffset(), (Point{0, 0}));
    EXPECT_EQ(*reported, (std::vector<Point>{{0, 120}, {0, 300}, {0, 0}}));
}

TEST(Scrolling, ARequestLandsOnceTheContentIsLaidOut) {
    auto rows = std::make_shared<int>(3);  // too short to scroll
    auto reported = std::make_shared<std::vector<Point>>();
    State<ScrollPosition> position{ScrollPosition{}};
    position.get();  // made here, so the view's copy shares it
    auto tree = render(Rows{rows, reported, position});
    // The content grows before the request is carried out: it lands where it asks.
    *rows = 30;
    ScrollPosition ask = position.get();
    ask.scrollTo({0, 120});
    position.set(ask);
    EXPECT_EQ(tree.find(byText("row 0")).scrollOffset(), (Point{0, 120}));
    EXPECT_EQ(*reported, (std::vector<Point>{{0, 120}}));

    // A request beyond the content stops at its end; the same request is not carried out twice.
    ask = position.get();
    ask.scrollTo({0, 5000});
    position.set(ask);
    EXPECT_EQ(tree.find(byText("row 0")).scrollOffset(), (Point{0, 500}));
    tree.find(byText("row 0")).scroll({0, 40});
    *rows = 31;
    tree.host().setNeedsUpdate();
    EXPECT_EQ(tree.find(byText("row 0")).scrollOffset(), (Point{0, 40}));
}

TEST(Scrolling, HtmlCarriesTheOffsetForTheFront) {
    auto tree = render(ScrollView(ScrollAxes::both, Text("wide")).frame({.width = 10, .height = 10}));
    tree.find(byText("wide")).scroll({7, 2});
    std::string page = tree.html();
    EXPECT_NE(page.find("class=\"vx-scroll\""), std::string::npos) << page;
    EXPECT_NE(page.find("overflow-x:auto;overflow-y:auto"), std::string::npos);
    EXPECT_NE(page.find("data-on=\"scroll\" data-scroll-x=\"7\" data-scroll-y=\"2\""), std::string::npos);
}

TEST(NativeScrolling, TheClipViewScrollsWithinItsDocumentAndTellsItsObservers) {
    auto scroll = std::make_shared<NativeScrollView>();
    scroll->setFrame({{0, 0}, {200, 100}});
    auto document = std::make_shared<NativeView>();
    document->setFrame({{0, 0}, {200, 400}});
    scroll->setDocumentView(document);
    EXPECT_EQ(scroll->documentView(), document);
    const auto& clip = scroll->contentView();

    int told = 0;
    auto off = clip->onBoundsChange([&] { ++told; });
    clip->scroll({0, 50});
    EXPECT_EQ(clip->boundsOrigin(), (Point{0, 50}));
    EXPECT_EQ(told, 0);  // bounds changes are posted only when asked for
    clip->postsBoundsChangedNotifications = true;
    clip->scroll({0, 900});
    EXPECT_EQ(clip->boundsOrigin(), (Point{0, 300}));
    clip->scroll({0, 300});
    EXPECT_EQ(told, 1);
    off();
    clip->scroll({0, 0});
    EXPECT_EQ(told, 1);
}

TEST(NativeScrolling, LayingOutTheSubtreeLaysOutOnlyWhatNeedsIt) {
    auto scroll = std::make_shared<NativeScrollView>();
    scroll->setFrame({{0, 0}, {200, 100}});
    auto document = std::make_shared<NativeView>();
    scroll->setDocumentView(document);
    document->setFrame({{0, 0}, {200, 120}});
    document->setNeedsLayout();
    EXPECT_TRUE(document->needsLayout());
    scroll->layoutSubtreeIfNeeded();
    EXPECT_FALSE(document->needsLayout());
}
