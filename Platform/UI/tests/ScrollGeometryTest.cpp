// Scroll views moved to an edge, started at a default anchor, and watched through their geometry
// and their phase while a person scrolls.

#include "UI/Driver.h"
#include "UI/Scrolling.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace vexo::ui;

namespace {

// Shared by the view and the test, so what the watchers note survives each run of the body.
struct Watched {
    std::vector<std::pair<ScrollMetrics, ScrollMetrics>> geometry;
    std::vector<std::pair<ScrollPhase, ScrollPhase>> phases;
    // The phase the geometry watcher saw at each call, as a page deciding on pinning reads it.
    std::vector<ScrollPhase> phaseAtGeometry;
    // Written by the phase watcher and read by the geometry watcher, so it shows which of the two
    // was told first.
    ScrollPhase phase = ScrollPhase::idle;
};

// Rows 20 points high under a 100 point viewport, anchored at the bottom.
struct Column {
    // A plain number behind a pointer: changing it tells nobody, so a test has to cause an
    // evaluation itself.
    std::shared_ptr<int> rows;
    std::shared_ptr<Watched> watched;
    State<ScrollPosition> position;

    View body() const {
        std::vector<View> lines;
        for (int i = 0; i < *rows; ++i) lines.push_back(Text("row " + std::to_string(i)).frame({.height = 20}));
        // The watchers hold the record through this copy, not through the column they were made
        // in.
        auto seen = watched;
        return ScrollView(VStack({.spacing = 0}, std::move(lines)))
            .frame({.height = 100})
            .defaultScrollAnchor(UnitPoint::bottom())
            .scrollPosition(position.binding())
            .onScrollGeometryChange([seen](ScrollMetrics old, ScrollMetrics now) {
                seen->geometry.emplace_back(old, now);
                seen->phaseAtGeometry.push_back(seen->phase);
            })
            .onScrollPhaseChange([seen](ScrollPhase old, ScrollPhase now) {
                seen->phases.emplace_back(old, now);
                seen->phase = now;
            });
    }
};

}  // namespace

TEST(ScrollGeometry, StartsAtTheDefaultAnchorAndKeepsShortContentAtTheTop) {
    // Twenty rows are 400 points high, so the bottom is at 400 - 100 = 300. Three rows are 60,
    // less than the viewport, and stay at 0 despite the bottom anchor.
    for (auto [rows, offset] : {std::pair{20, 300.0}, std::pair{3, 0.0}}) {
        SCOPED_TRACE(rows);
        auto tree = render(Column{std::make_shared<int>(rows), std::make_shared<Watched>(), ScrollPosition{}});
        EXPECT_EQ(tree.find(byText("row 0")).scrollOffset().y, offset);
    }
}

TEST(ScrollGeometry, MovesToAnEdgeOfTheContentAsItIsThen) {
    auto rows = std::make_shared<int>(20);
    auto watched = std::make_shared<Watched>();
    State<ScrollPosition> position{ScrollPosition{}};
    position.get();  // made here, so the view's copy shares it
    auto tree = render(Column{rows, watched, position});
    auto row = tree.find(byText("row 0"));
    row.scroll({0, 40});
    *rows = 30;
    // Setting the position is also what brings the new row count into the tree. The edge is worked
    // out from the content after that: 30 * 20 - 100 = 500, not the 300 that held for 20 rows.
    position.set([&] {
        ScrollPosition moved = position.get();
        moved.scrollTo(ScrollEdge::bottom, Animation::easeOut(0.22));
        return moved;
    }());
    EXPECT_EQ(row.scrollOffset().y, 500);
    // The offset is already at its end value; the animation is kept beside it on the element.
    EXPECT_EQ(tree.find(byRole(Role::scrollArea)).element().scrollAnimation(), Animation::easeOut(0.22));
    position.set([&] {
        ScrollPosition moved = position.get();
        moved.scrollTo(ScrollEdge::top);
        return moved;
    }());
    EXPECT_EQ(row.scrollOffset().y, 0);
}

TEST(ScrollGeometry, WatchersHearEachChangeOfOffsetAndSizesButNotTheStart) {
    auto rows = std::make_shared<int>(20);
    auto watched = std::make_shared<Watched>();
    auto tree = render(Column{rows, watched, ScrollPosition{}});
    // The view starts at 300, but being placed there is not a change.
    EXPECT_TRUE(watched->geometry.empty());

    *rows = 25;
    // The row count is not observed, so the host is told to evaluate again.
    tree.host().setNeedsUpdate();
    static_cast<void>(tree.tree());
    ASSERT_EQ(watched->geometry.size(), 1u);
    // The content grew under a view that stays where it was.
    EXPECT_EQ(watched->geometry[0].first, (ScrollMetrics{300, 400, 100}));
    // Offset, content height and viewport height: five more rows add 100 points to the content,
    // and the offset stays at 300 although the bottom is now at 400.
    EXPECT_EQ(watched->geometry[0].second, (ScrollMetrics{300, 500, 100}));
}

TEST(ScrollGeometry, APersonsScrollIsAnInteractionThatEndsOnceEvaluated) {
    auto watched = std::make_shared<Watched>();
    auto tree = render(Column{std::make_shared<int>(20), watched, ScrollPosition{}});
    auto row = tree.find(byText("row 0"));

    row.scroll({0, 100});
    static_cast<void>(tree.tree());
    ASSERT_EQ(watched->geometry.size(), 1u);
    EXPECT_EQ(watched->geometry[0].second.offset, 100);
    // The geometry watcher already saw the interacting phase, so the phase is told before the
    // offset. A page can thus tell a person's scroll from its own.
    EXPECT_EQ(watched->phaseAtGeometry, std::vector<ScrollPhase>{ScrollPhase::interacting});
    using P = std::pair<ScrollPhase, ScrollPhase>;
    // Nobody reported an end here; the evaluation after the scroll returned the phase to idle.
    EXPECT_EQ(watched->phases,
              (std::vector<P>{{ScrollPhase::idle, ScrollPhase::interacting}, {ScrollPhase::interacting, ScrollPhase::idle}}));

    // A flick: the phases the front reports hold until it reports idle.
    watched->phases.clear();
    EXPECT_TRUE(row.scrollPhase(ScrollPhase::decelerating));
    // With a phase reported from outside, this scroll neither switches to interacting nor lets the
    // evaluation end the phase.
    row.scroll({0, 60});
    static_cast<void>(tree.tree());
    EXPECT_EQ(watched->phase, ScrollPhase::decelerating);
    EXPECT_TRUE(row.scrollPhase(ScrollPhase::idle));
    EXPECT_EQ(watched->phases, (std::vector<P>{{ScrollPhase::idle, ScrollPhase::decelerating},
                                               {ScrollPhase::decelerating, ScrollPhase::idle}}));
}
