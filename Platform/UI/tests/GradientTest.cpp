// Linear gradients as the page paints them: the CSS direction and stop positions that keep the
// line between the two unit points, and a shape filled with one.

#include "UI/Driver.h"
#include "UI/Gradient.h"
#include "UI/Html.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexo;
using namespace vexo::ui;

namespace {

const Color rampBlack = Color::white(0);
const Color rampWhite = Color::white(1);

}  // namespace

TEST(Gradient, ColoursSpreadEvenlyFromStartToEnd) {
    const Gradient three = Gradient::colors({rampBlack, Color::white(0.5), rampWhite});
    ASSERT_EQ(three.stops.size(), 3u);
    EXPECT_EQ(three.stops[0].location, 0);
    EXPECT_EQ(three.stops[1].location, 0.5);
    EXPECT_EQ(three.stops[2].location, 1);
    EXPECT_EQ(Gradient::colors({rampWhite}).stops.at(0).location, 0);
}

TEST(Gradient, TheLineBetweenTheUnitPointsBecomesACssDirectionWithItsStopsInPlace) {
    struct Case {
        UnitPoint start;
        UnitPoint end;
        std::string css;
    };
    const std::string b = "rgba(0,0,0,1)", w = "rgba(255,255,255,1)";
    const std::vector<Case> cases{
        {UnitPoint::top(), UnitPoint::bottom(), "linear-gradient(to bottom," + b + " 0%," + w + " 100%)"},
        {UnitPoint::bottom(), UnitPoint::top(), "linear-gradient(to top," + b + " 0%," + w + " 100%)"},
        {UnitPoint::leading(), UnitPoint::trailing(), "linear-gradient(to right," + b + " 0%," + w + " 100%)"},
        // Half way down: the stops keep to the line's part of the box, and the last colour fills the rest.
        {UnitPoint::top(), UnitPoint::center(), "linear-gradient(to bottom," + b + " 0%," + w + " 50%)"},
        {UnitPoint::topLeading(), {1, 1}, "linear-gradient(to bottom right," + b + " 0%," + w + " 100%)"},
        {{1, 1}, UnitPoint::topLeading(), "linear-gradient(to top left," + b + " 0%," + w + " 100%)"},
        {UnitPoint::topTrailing(), UnitPoint::center(), "linear-gradient(to bottom left," + b + " 0%," + w + " 50%)"},
        // Another slant takes its angle in a square box: along (2, 1), from edge to edge.
        {{0, 0.25}, {1, 0.75}, "linear-gradient(116.565deg," + b + " 8.333%," + w + " 91.667%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(cssLinearGradient({Gradient::colors({rampBlack, rampWhite}), c.start, c.end}, ColorTraits{}), c.css);
    }
    EXPECT_EQ(cssLinearGradient({Gradient{}, UnitPoint::top(), UnitPoint::bottom()}, ColorTraits{}), "none");
}

TEST(Gradient, AShapeFilledWithOnePaintsItInItsOwnCorners) {
    const LinearGradient ramp{Gradient::colors({Color::white(0.22), Color::white(0.05)})};
    Rendered tree = render(RoundedRectangle(13).fill(ramp).frame({.width = 52, .height = 52}));
    EXPECT_EQ(*tree.find(byKind(NodeKind::shape)).shape().gradient, ramp);
    const std::string page = tree.html();
    EXPECT_NE(page.find("border-radius:13px;background:linear-gradient(to bottom,rgba(56,56,56,1) 0%,rgba(13,13,13,1) 100%);"),
              std::string::npos)
        << page;
}
