// Scroll views: offsets kept inside the content, requests applied after the content is measured,
// offset reports, their HTML, and the native scroll view with its clip view and layout.

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/HtmlPatch.h"
#include "UI/NativeScrollView.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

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

// A page drawn once follows the scroll view by patches: the view's own moves (a request, here to
// its end, which the page takes as the end of its own content) come as a scroll op; a person's
// scroll, which the page made, comes back as nothing; the scroll view given a new binding as its
// body runs again is not drawn anew.
TEST(Scrolling, TheViewsMovesReachThePageAsScrollOps) {
    auto lines = std::make_shared<rt::Observable<int>>(30);
    State<ScrollPosition> position{ScrollPosition{}};
    position.get();
    auto host = std::make_shared<HostingView>(Lazy([lines, position] {
        std::vector<View> rows;
        for (int i = 0; i < lines->get(); ++i) rows.push_back(Text("line " + std::to_string(i)).frame({.height = 20}).id(i));
        return ScrollView(VStack({.spacing = 0}, std::move(rows))).scrollPosition(position.binding());
    }));
    host->setFrame({{0, 0}, {300, 200}});
    host->tree();
    const HtmlOptions options{.identities = "s-", .native = {}};
    auto patched = [&] {
        host->tree();
        return htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
    };
    const Element* view = host->tree().root();
    while (view->kind() != NodeKind::scrollView) view = view->children().front();
    const std::uint64_t scroller = view->identity();
    auto scrollOps = [](const HtmlPatch& patch) {
        std::vector<HtmlPatch::Op> found;
        for (const auto& op : patch.ops) {
            EXPECT_NE(op.kind, HtmlPatch::Op::Kind::replace) << op.html.substr(0, 200);
            if (op.kind == HtmlPatch::Op::Kind::scroll) found.push_back(op);
        }
        return found;
    };

    lines->set(31);
    ScrollPosition ask = position.get();
    ask.scrollTo(ScrollEdge::bottom);
    position.set(ask);
    auto ops = scrollOps(patched());
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].before, "end");
    EXPECT_EQ(ops[0].keys, (std::vector<std::string>{"0", "420"}));

    EXPECT_TRUE(host->scroll(scroller, {0, 100}));
    EXPECT_TRUE(scrollOps(patched()).empty());
    EXPECT_FALSE(host->html(ColorTraits{}).find("data-scroll-end") != std::string::npos);
}

// Content that fits the view as measured here may be taller in the page: a request for the end,
// or a person who left the page at its end, still marks the view at its end, so the page goes to
// the end it measures; the page telling it left the end, or a request for the top, takes it away.
TEST(Scrolling, AViewWhoseContentFitsHereStillEndsWhereThePageEnds) {
    State<ScrollPosition> position{ScrollPosition{}};
    position.get();
    auto host = std::make_shared<HostingView>(Lazy([position] {
        return ScrollView(VStack({.spacing = 0}, {Text("one").frame({.height = 20}), Text("two").frame({.height = 20})}))
            .scrollPosition(position.binding());
    }));
    host->setFrame({{0, 0}, {300, 200}});
    host->tree();
    const Element* view = host->tree().root();
    while (view->kind() != NodeKind::scrollView) view = view->children().front();
    const std::uint64_t scroller = view->identity();
    auto atEnd = [&] {
        return host->html(ColorTraits{}).find("data-scroll-end") != std::string::npos;
    };
    auto ask = [&](ScrollEdge edge) {
        ScrollPosition asked = position.get();
        asked.scrollTo(edge);
        position.set(asked);
        host->tree();
    };
    EXPECT_FALSE(atEnd());
    ask(ScrollEdge::bottom);
    EXPECT_TRUE(atEnd());
    EXPECT_TRUE(host->scroll(scroller, {0, 40}, false));
    host->tree();
    EXPECT_FALSE(atEnd());
    EXPECT_TRUE(host->scroll(scroller, {0, 112}, true));
    host->tree();
    EXPECT_TRUE(atEnd());
    ask(ScrollEdge::top);
    EXPECT_FALSE(atEnd());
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
