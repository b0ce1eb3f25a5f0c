// Looks a view sets for what it holds (digits of one width, a fixed colour scheme, hidden scroll
// indicators), rings drawn as part of a circle's outline, and pictures placed at an edge; each as
// the driver reads it and as HTML.

#include "UI/Driver.h"
#include "UI/Image.h"
#include "UI/Scrolling.h"
#include "UI/SubtreeLooks.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vexo::ui;

namespace {

// Renders small trees and checks looks twice, on the nodes the driver finds and in the page's
// HTML. Most HTML checks rest on order: a style is written before the text it applies to, so a
// test cuts the page at known texts and searches the piece in front of one. Adding or moving a
// view in a tree can therefore change what a piece contains.
bool shows(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

}  // namespace

TEST(SubtreeLooks, AFixedSchemeHoldsWhateverTheWindowShows) {
    EnvironmentValues dark;
    dark.colorScheme = ColorScheme::dark;
    // The first text takes the dark scheme from the environment passed to render; the second sits
    // under a stack that sets light for its contents.
    auto tree = render(VStack({Text("outside"), VStack({Text("on the card")}).colorScheme(ColorScheme::light)}), dark);
    const RGBA outside = tree.find(byText("outside")).color();
    const RGBA card = tree.find(byText("on the card")).color();
    EXPECT_GT(outside.red, 0.8) << "light text in the dark window";
    EXPECT_LT(card.red, 0.2) << "dark text on the light card";

    const std::string page = tree.html();
    EXPECT_TRUE(shows(page, "color-scheme:light;"));
    const std::size_t cardText = page.find("on the card");
    // Searching backwards from the text finds the nearest colour written before it.
    // "color-scheme:" does not match, since the colon must follow "color" directly.
    const std::size_t colour = page.rfind("color:", cardText);
    ASSERT_NE(colour, std::string::npos);
    // Twelve characters reach just past the bracket, to the first digit of the red channel, which
    // is 0 for dark text.
    EXPECT_EQ(page.substr(colour, 12), "color:rgba(0") << page.substr(colour, 40);
}

TEST(SubtreeLooks, DigitsAndIndicatorsFollowTheViewAroundThem) {
    auto tree = render(VStack({Text("12:05").monospacedDigit(), Text("plain"),
                               ScrollView(Text("hidden bars")).scrollIndicators(ScrollIndicatorVisibility::hidden),
                               ScrollView(Text("shown bars"))}));
    EXPECT_TRUE(tree.find(byText("12:05")).environment()[monospacedDigitKey]);
    EXPECT_FALSE(tree.find(byText("plain")).environment()[monospacedDigitKey]);
    const std::string page = tree.html();
    const std::size_t digits = page.find("12:05"), plain = page.find("plain");
    EXPECT_TRUE(shows(page.substr(0, digits), "tabular-nums"));
    // The piece between the two texts holds whatever is written for "plain", so a look leaking
    // from the first text to its sibling would show here.
    EXPECT_FALSE(shows(page.substr(digits, plain - digits), "tabular-nums"));
    const std::size_t hidden = page.find("hidden bars"), shown = page.find("shown bars");
    EXPECT_TRUE(shows(page.substr(0, hidden), "scrollbar-width:none"));
    // Same cut for the scroll views: the second one's style would stand between the two texts.
    EXPECT_FALSE(shows(page.substr(hidden, shown - hidden), "scrollbar-width:none"));
}

TEST(SubtreeLooks, ARingDrawsTheTrimmedPartOfItsCircle) {
    struct Case {
        const char* what;
        double from, to;
        bool drawn;
        std::string dash;
    };
    // The dash is the length of the part, 0.25 - 0, and the offset is where it starts. The range
    // -1 to 2 is clamped to 0 to 1, a whole circle that needs no dash. A part from 0.5 to 0.5 has
    // no length, so no circle is written at all.
    for (const Case& c : {Case{"a quarter", 0, 0.25, true, "stroke-dasharray=\"0.25 1\" stroke-dashoffset=\"0\""},
                          Case{"past the end, clamped", -1, 2, true, ""},
                          Case{"nothing left", 0.5, 0.5, false, ""}}) {
        SCOPED_TRACE(c.what);
        auto tree = render(Circle().trim(c.from, c.to).stroke(Color::system(SystemColor::systemRed), 6, LineCap::round)
                               .frame({.width = 40, .height = 40}));
        const ShapeContent& shape = tree.find(byKind(NodeKind::shape)).shape();
        EXPECT_GE(shape.shape.trimFrom, 0);
        EXPECT_LE(shape.shape.trimTo, 1);
        const std::string page = tree.html();
        EXPECT_EQ(shows(page, "<circle"), c.drawn);
        if (c.drawn) {
            EXPECT_TRUE(shows(page, "stroke-width=\"6\" stroke-linecap=\"round\""));
        }
        if (!c.dash.empty()) {
            EXPECT_TRUE(shows(page, c.dash));
        } else {
            // Covers both the whole ring and the empty one, neither of which may carry a dash.
            EXPECT_FALSE(shows(page, "stroke-dasharray"));
        }
    }
    // An untrimmed outline with butt ends stays a box outline.
    EXPECT_FALSE(shows(render(Circle().stroke(Color::black(), 2)).html(), "<circle"));
}

TEST(SubtreeLooks, APictureFillsFromTheEdgeItIsAlignedTo) {
    auto picture = std::make_shared<NativeImage>(NativeImage{"image/png", {1, 2, 3}, 20, 40});
    // To fill 80 by 30, a picture of 20 by 40 is scaled by 4 to 80 by 160, so just 30 of its 160
    // points of height are seen and the alignment decides which. In the page the three bytes 1, 2,
    // 3 read "AQID" in base64.
    auto tree = render(Image(picture, ContentMode::fill, Alignment::top()).frame({.width = 80, .height = 30}));
    EXPECT_EQ(tree.find(byRole(Role::image)).image().alignment, Alignment::top());
    EXPECT_TRUE(shows(tree.html(), "background:url(data:image/png;base64,AQID) center top/cover no-repeat;"));
}
