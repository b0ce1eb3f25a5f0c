// Tab view-state restoration of scroll positions, for native scroll views and for declarative
// ones: the offset stored under "scroll" comes back once the tab is placed, bad data is ignored,
// nothing is kept for a view never scrolled, and layout comes before scrolling.

#include "Kit/PluginScope.h"
#include "Kit/Restoration.h"
#include "Kit/TabContext.h"

#include "Testing/FakeHost.h"

#include "UI/Driver.h"
#include "UI/NativeScrollView.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"
#include "TestSupport/Bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace {

using testing::bytes;
using testing::text;

// A document whose height is known only once it is laid out.
class GrowingDocument final : public ui::NativeView {
public:
    double height = 2000;

protected:
    void layout() override {
        if (frame().size.height != height) setFrame({{0, 0}, {200, height}});
    }
};

class ScrollRestorationTest : public ::testing::Test {
protected:
    testing::FakeHost::Fixture fixture;
    std::shared_ptr<testing::FakeHost> host = testing::FakeHost::make();
    std::shared_ptr<PluginScope> scope = host->makeScope("notes");
    int changes = 0;

    std::shared_ptr<TabContext> context(std::optional<std::string> stored) {
        std::optional<TabContext::ViewState> viewState;
        if (stored) viewState = TabContext::ViewState{{"scroll", bytes(*stored)}};
        return TabContext::make(TabInfo{UUID::random(), "notes.note", "Note"}, scope, std::nullopt, viewState,
                                [](const std::optional<Data>&) {}, [](const std::string&) {}, [this] { ++changes; });
    }

    static std::shared_ptr<ui::NativeScrollView> nativeScroller(std::shared_ptr<ui::NativeView> document) {
        auto scroll = std::make_shared<ui::NativeScrollView>();
        scroll->setFrame({{0, 0}, {200, 100}});
        scroll->setDocumentView(std::move(document));
        return scroll;
    }

    static std::shared_ptr<ui::NativeView> plainDocument(double height) {
        auto document = std::make_shared<ui::NativeView>();
        document->setFrame({{0, 0}, {200, height}});
        return document;
    }

    // Rows 20 points high under a 100 point viewport; `rows` may change between evaluations.
    static ui::View rows(std::shared_ptr<int> count) {
        return ui::Lazy([count] {
            std::vector<ui::View> lines;
            for (int i = 0; i < *count; ++i)
                lines.push_back(ui::Text("row " + std::to_string(i)).frame({.height = 20}));
            return ui::ScrollView(ui::VStack({.spacing = 0}, std::move(lines))).frame({.height = 100});
        });
    }
};

TEST_F(ScrollRestorationTest, ANativeScrollViewOpensWhereItWasOncePlaced) {
    auto tab = context(R"({"x":0,"y":120})");
    auto scroll = nativeScroller(plainDocument(1000));
    tab->restoresScroll(scroll, "scroll");
    EXPECT_EQ(scroll->contentView()->boundsOrigin(), (ui::Point{0, 0}));
    tab->viewWasPlaced();
    EXPECT_EQ(scroll->contentView()->boundsOrigin(), (ui::Point{0, 120}));
    EXPECT_EQ(scroll->reflectCountForTesting(), 1);

    // Every move marks the view state changed; a capture takes the offset of that moment.
    int before = changes;
    scroll->contentView()->scroll({0, 300});
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(text(tab->captureViewState()->at("scroll")), R"({"x":0,"y":300})");
}

TEST_F(ScrollRestorationTest, ANativeDocumentThatGrowsInLayoutReachesTheOffset) {
    auto document = std::make_shared<GrowingDocument>();
    document->setFrame({{0, 0}, {200, 100}});
    document->setNeedsLayout();
    auto scroll = nativeScroller(document);
    auto tab = context(R"({"x":0,"y":120})");
    tab->restoresScroll(scroll, "scroll");
    tab->viewWasPlaced();
    EXPECT_EQ(document->frame().size.height, 2000);
    EXPECT_EQ(scroll->contentView()->boundsOrigin(), (ui::Point{0, 120}));
}

TEST_F(ScrollRestorationTest, ANativeScrollViewIgnoresBadDataAndForgetsWhenReleased) {
    for (const char* stored : {R"({"x":"a","y":120})", R"({"y":120})", "[0,120]", "not json"}) {
        SCOPED_TRACE(stored);
        auto tab = context(stored);
        auto scroll = nativeScroller(plainDocument(1000));
        tab->restoresScroll(scroll, "scroll");
        tab->viewWasPlaced();
        EXPECT_EQ(scroll->contentView()->boundsOrigin(), (ui::Point{0, 0}));
    }

    auto tab = context(std::nullopt);
    auto scroll = nativeScroller(plainDocument(1000));
    tab->restoresScroll(scroll, "scroll");
    tab->viewWasPlaced();
    scroll->contentView()->scroll({0, 40});
    EXPECT_EQ(text(tab->captureViewState()->at("scroll")), R"({"x":0,"y":40})");
    scroll.reset();
    EXPECT_EQ(tab->captureViewState(), std::nullopt);

    // A disposed scope stops the observation: moves no longer mark anything.
    auto kept = context(std::nullopt);
    auto other = nativeScroller(plainDocument(1000));
    kept->restoresScroll(other, "scroll");
    scope->dispose();
    int before = changes;
    other->contentView()->scroll({0, 10});
    EXPECT_EQ(changes, before);
}

TEST_F(ScrollRestorationTest, ADeclarativeScrollViewOpensWhereItWasOncePlaced) {
    auto tab = context(R"({"x":0,"y":120})");
    auto tree = ui::render(restoresScroll(rows(std::make_shared<int>(30)), tab, "scroll"));
    EXPECT_EQ(tree.find(ui::byText("row 0")).scrollOffset(), (ui::Point{0, 0}));
    tab->viewWasPlaced();
    EXPECT_EQ(tree.find(ui::byText("row 0")).scrollOffset(), (ui::Point{0, 120}));
    // Restored and not scrolled since: a capture keeps the restored offset.
    EXPECT_EQ(text(tab->captureViewState()->at("scroll")), R"({"x":0,"y":120})");

    int before = changes;
    tree.find(ui::byText("row 0")).scroll({0, 260});
    EXPECT_EQ(tree.find(ui::byText("row 0")).scrollOffset(), (ui::Point{0, 260}));
    EXPECT_GT(changes, before);
    EXPECT_EQ(text(tab->captureViewState()->at("scroll")), R"({"x":0,"y":260})");
}

TEST_F(ScrollRestorationTest, ADeclarativeScrollViewKeepsNothingUntilItIsScrolledAndIgnoresBadData) {
    auto fresh = context(std::nullopt);
    auto tree = ui::render(restoresScroll(rows(std::make_shared<int>(30)), fresh, "scroll"));
    fresh->viewWasPlaced();
    EXPECT_EQ(fresh->captureViewState(), std::nullopt);

    auto bad = context(R"({"x":0,"y":"far"})");
    auto badTree = ui::render(restoresScroll(rows(std::make_shared<int>(30)), bad, "scroll"));
    bad->viewWasPlaced();
    EXPECT_EQ(badTree.find(ui::byText("row 0")).scrollOffset(), (ui::Point{0, 0}));
}

TEST_F(ScrollRestorationTest, ADeclarativeScrollViewWhoseContentGrowsReachesTheOffset) {
    auto count = std::make_shared<int>(2);  // too short to scroll when it first shows
    auto tab = context(R"({"x":0,"y":120})");
    auto tree = ui::render(restoresScroll(rows(count), tab, "scroll"));
    tree.find(ui::byText("row 0"));
    *count = 40;  // the document is complete by the time the restore is carried out
    tab->viewWasPlaced();
    EXPECT_EQ(tree.find(ui::byText("row 0")).scrollOffset(), (ui::Point{0, 120}));
    EXPECT_EQ(tree.find(ui::byText("row 0")).contentSize().height, 800);
}

}  // namespace
}  // namespace vexo
