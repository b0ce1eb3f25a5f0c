// Drawing surfaces, transformed layers and drag gestures: display lists as tests read them and as
// HTML (a pattern as one CSS background, paths as SVG), a transform change patched as one style,
// changed paths patched one by one, and drags that begin past their minimum distance with the modifier keys of the moment.

#include "HtmlDom.h"

#include "UI/Drawing.h"
#include "UI/Driver.h"
#include "UI/Gestures.h"
#include "UI/HostingView.h"
#include "UI/Html.h"
#include "UI/HtmlPatch.h"
#include "UI/ModifierKeys.h"
#include "UI/Views.h"

#include "Runtime/Observable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vexo;
using namespace vexo::ui;

namespace {

// The dot is a circle of radius 1 centred on the tile's own zero point, so the pattern's origin is
// exactly where the centre of one dot falls. Tests can therefore compare the centres of drawn dots
// with multiples of the spacing counted from the origin.
Pattern dotPattern(Point origin, double spacing) {
    DisplayList tile;
    tile.fill(Path::ellipse({{-1, -1}, {2, 2}}), Color::rgb(0, 0, 0));
    return Pattern{origin, {spacing, spacing}, tile.commands()};
}

// The centre of a drawn circle.
Point centreOf(const DrawCommand& command) {
    Rect box = command.path.bounds();
    return {box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
}

}  // namespace

// Fixes where the repeats of a pattern start and stop on a surface, and the order in which they
// are listed. The tile holds one command, so each repeat gives exactly one drawn circle.
TEST(Drawing, PatternsRepeatFromTheRemainderOfTheirOrigin) {
    struct Case {
        Point origin;
        std::vector<double> columns;
        std::vector<double> rows;
    };
    // On a surface of 100 by 50 with spacing 24, an origin of 40 leaves 16, so columns run 16, 40,
    // 64, 88, and 30 leaves 6, so rows are 6 and 30. The remainder keeps its sign: -10 stays -10
    // and gives a column left of the surface. An origin of 48 is two whole tiles and leaves 0.
    for (const Case& c : {Case{{40, 30}, {16, 40, 64, 88}, {6, 30}}, Case{{-10, 0}, {-10, 14, 38, 62, 86}, {0, 24, 48}},
                          Case{{48, 24}, {0, 24, 48, 72, 96}, {0, 24, 48}}}) {
        SCOPED_TRACE(c.origin.x);
        DisplayList list;
        list.pattern(dotPattern(c.origin, 24));
        std::vector<DrawCommand> drawn = list.expanded({100, 50});
        // This has to stop the test on a mismatch, because the loop below uses the number of drawn
        // commands to index the expected columns and rows.
        ASSERT_EQ(drawn.size(), c.columns.size() * c.rows.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            // Repeats come row by row: the remainder of the index picks the column and the
            // quotient picks the row. With four columns, index 5 is column 1 of row 1, at 40,30.
            EXPECT_NEAR(centreOf(drawn[i]).x, c.columns[i % c.columns.size()], 1e-9);
            EXPECT_NEAR(centreOf(drawn[i]).y, c.rows[i / c.columns.size()], 1e-9);
            // Still 2 wide: a repeat moves the tile without scaling it.
            EXPECT_NEAR(drawn[i].path.bounds().size.width, 2, 1e-9);
        }
    }
}

// Follows one display list through both of its readings: the driver expands the pattern into
// single commands, while the HTML keeps it as one background and writes only the stroke as an SVG
// path.
TEST(Drawing, SurfacesReadAsDisplayListsAndDrawAsSvgAndOneBackground) {
    DisplayList list;
    list.pattern(dotPattern({40, 30}, 24));
    Path wire;
    wire.move({248, 45});
    // The end point comes first here and the two control points after it. SVG wants the controls
    // first, which is why the expected path data ends in 400 145.
    wire.addCurve({400, 145}, {324, 45}, {324, 145});
    list.stroke(wire, Color::rgb(0, 0, 1),
                {.lineWidth = 2, .lineCap = LineCap::round, .lineJoin = LineJoin::miter, .miterLimit = 10, .dash = {6, 4}});
    auto tree = render(Canvas(list).id("surface"), {}, {200, 100});
    std::vector<DrawCommand> drawn = tree.find(byID("surface")).drawing();
    // On 200 by 100 the columns run from 16 to 184, which is 8, and the rows from 6 to 78, which
    // is 4. The last command is the wire, since commands keep the order in which they were added.
    ASSERT_EQ(drawn.size(), 8u * 4 + 1);
    EXPECT_EQ(drawn.back().path.svgData(), "M248 45 C324 45 324 145 400 145");
    ASSERT_TRUE(drawn.back().stroke);
    EXPECT_EQ(drawn.back().stroke->dash, (std::vector<double>{6, 4}));

    const std::string html = tree.html();
    // The dots are one background picture, not a node each.
    EXPECT_NE(html.find("background-image:url(&quot;data:image/svg+xml,"), std::string::npos);
    // The position is the origin less half a tile: 40 - 12 = 28 and 30 - 12 = 18. A dot in the
    // middle of the 24px picture then has its centre at 40,30, as in the display list.
    EXPECT_NE(html.find("background-size:24px 24px;background-position:28px 18px"), std::string::npos);
    EXPECT_EQ(html.find("<circle"), std::string::npos);
    EXPECT_NE(html.find("<path d=\"M248 45 C324 45 324 145 400 145\" fill=\"none\" stroke=\"rgba(0,0,255,1)\" "
                        "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"miter\" stroke-miterlimit=\"10\" "
                        "stroke-dasharray=\"6 4\"/>"),
              std::string::npos);
}

// A page made from the first tree is kept up to date by patches alone, and after each patch it
// must equal the HTML drawn afresh from the current tree.
TEST(Drawing, ATransformChangeIsPatchedAsOneStyle) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    rt::Observable<double> zoom{1};
    rt::Observable<std::vector<std::string>> cards{{"a", "b"}};
    // Both observables are read inside the lazy body, so a change to either takes effect when the
    // host updates and builds the body again.
    auto host = std::make_shared<HostingView>(Lazy([&] {
        std::vector<View> layer;
        for (const std::string& name : cards.get()) layer.push_back(Text(name).frame({.width = 248}).offset(100, 50).id(name));
        // The zoom feeds the scale and the horizontal offset, so one change alters two parts of
        // the transform: at 0.5 the offset is 40 * 0.5 = 20 across and still 30 down.
        View transformed = Transformed({.scale = zoom.get(), .offset = {40 * zoom.get(), 30}}, std::move(layer));
        return ZStack(ZStackOptions{.alignment = Alignment::topLeading()},
                      std::vector<View>{Rectangle().fill(Color::rgb(1, 1, 1)), std::move(transformed).id("layer")});
    }));
    host->setFrame({{0, 0}, {800, 600}});
    // The page, the patches and the expected HTML must share the same options, or the patches
    // would not match the elements of the page.
    ui::testing::Dom dom(html(host->tree(), ColorTraits{}, options));

    zoom.set(0.5);
    host->update();
    // The patch compares the trees before and after the last update, so it has to be taken after
    // each update and applied before the next one.
    HtmlPatch patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
    ASSERT_EQ(patch.ops.size(), 1u);
    EXPECT_EQ(patch.ops[0].kind, HtmlPatch::Op::Kind::style);
    EXPECT_EQ(patch.ops[0].html, "transform:translate(20px,30px) scale(0.5);");
    ASSERT_TRUE(dom.apply(patch));
    EXPECT_EQ(dom.html(), html(*host->currentTree(), ColorTraits{}, options));

    // Content that changes with the transform is patched beside the style.
    zoom.set(2);
    // Both values are set before a single update, so one patch has to carry the new transform and
    // the added card together.
    cards.set({"a", "b", "c"});
    host->update();
    patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
    ASSERT_TRUE(dom.apply(patch));
    EXPECT_EQ(dom.html(), html(*host->currentTree(), ColorTraits{}, options));
    EXPECT_EQ(patch.ops.size(), 2u);
}

// The number of a path is its place in the list of ends, because the canvas strokes one line per
// entry in order. The cases build on each other: each starts from the list and the page that the
// one before it left.
TEST(Drawing, ChangedPathsArePatchedOneByOne) {
    const HtmlOptions options{.identities = "1-", .native = {}};
    // Lines from the left edge to the heights given, on a surface of a fixed frame.
    rt::Observable<std::vector<double>> ends{{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}};
    rt::Observable<double> width{200};
    auto host = std::make_shared<HostingView>(Lazy([&] {
        DisplayList list;
        for (double end : ends.get()) {
            Path line;
            line.move({0, 0});
            line.addCurve({100, end}, {50, 0}, {50, end});
            list.stroke(std::move(line), Color::rgb(0, 0, 1), {.lineWidth = 2});
        }
        return VStack({Text("above"), Canvas(std::move(list)).frame({.width = width.get(), .height = 120}).id("wires")});
    }));
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> paths;  // the numbers of the paths patched, in order; empty: drawn anew
    };
    // Ten paths become eleven, numbered 0 to 10, so cutting back to eight removes 10, 9 and 8,
    // from the highest down, and the lower numbers stay valid during the patch. Setting nine new
    // ends then changes all eight paths and adds one, which redraws the surface. A new frame
    // redraws it too, even with only one path changed.
    const std::vector<Case> cases{
        {"one path", [&] { ends.update([](auto& list) { list[3] = 45; }); }, {"3"}},
        {"two paths", [&] { ends.update([](auto& list) { list[0] = 15, list[9] = 95; }); }, {"0", "9"}},
        {"a path added", [&] { ends.update([](auto& list) { list.push_back(110); }); }, {"10"}},
        {"paths removed", [&] { ends.update([](auto& list) { list.resize(8); }); }, {"10", "9", "8"}},
        {"most paths", [&] { ends.set({1, 2, 3, 4, 5, 6, 7, 8, 9}); }, {}},
        {"the surface's frame", [&] { width.set(300), ends.update([](auto& list) { list[0] = 2; }); }, {}},
    };
    ui::testing::Dom dom(html(host->tree(), ColorTraits{}, options));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        host->update();
        HtmlPatch patch = htmlPatch(*host->previousTree(), *host->currentTree(), host->lastChanges(), ColorTraits{}, options);
        std::vector<std::string> paths;
        // For an operation of the path kind, the before field holds the number of the path.
        // Operations of other kinds are left out here and show up only in the count below.
        for (const auto& op : patch.ops)
            if (op.kind == HtmlPatch::Op::Kind::path) paths.push_back(op.before);
        EXPECT_EQ(paths, c.paths);
        if (c.paths.empty()) EXPECT_EQ(patch.ops.size(), 1u) << "the surface drawn anew";
        else EXPECT_EQ(patch.ops.size(), c.paths.size());
        ASSERT_TRUE(dom.apply(patch));
        EXPECT_EQ(dom.html(), html(*host->currentTree(), ColorTraits{}, options));
    }
}

// Two gestures with different minimum distances share one named coordinate space. The log shows
// when each begins, what translation it reports and which keys it sees.
TEST(Drawing, DragsBeginPastTheirMinimumDistanceWithTheKeysOfTheMoment) {
    std::vector<std::string> heard;
    auto note = [&heard](const char* what) {
        return [&heard, what](const DragValue& value) {
            // Shift is read from two places, the drag value and the keys held while the callback
            // runs, so the log shows that both agree.
            heard.push_back(std::string(what) + " " + std::to_string(static_cast<int>(value.translation.width)) + "," +
                            std::to_string(static_cast<int>(value.translation.height)) +
                            (contains(value.modifiers, EventModifiers::shift) ? " shift" : "") +
                            (contains(currentModifierKeys(), EventModifiers::shift) ? " held" : ""));
        };
    };
    auto tree = render(
        ZStack({Rectangle()
                    .fill(Color::rgb(1, 1, 1))
                    .gesture({.minimumDistance = 3, .coordinateSpace = "canvas", .onChanged = note("band"), .onEnded = note("end")})
                    .id("background"),
                Text("card")
                    .gesture({.minimumDistance = 2, .coordinateSpace = "canvas", .onChanged = note("move"), .onEnded = note("drop")})
                    .id("card")})
            .coordinateSpace("canvas"),
        {}, {400, 300});

    // The pointer moves 2 across and 1 down, about 2.24, which is less than 3, so no callback runs
    // and the drag reports false.
    EXPECT_FALSE(tree.find(byID("background")).drag({{10, 10}, {12, 11}}));  // a click
    EXPECT_TRUE(heard.empty());
    // The point 11,11 is only about 1.41 away and is passed over. At 20,30 the drag begins, and
    // its translation is counted from the first point, not from where the minimum was passed.
    EXPECT_TRUE(tree.find(byID("background")).drag({{10, 10}, {11, 11}, {20, 30}}, EventModifiers::shift));
    EXPECT_EQ(heard, (std::vector<std::string>{"band 10,20 shift held", "end 10,20 shift held"}));
    heard.clear();
    // The first move is exactly 2, the card's minimum, and already begins the drag. Only the
    // card's callbacks run, although the background lies behind it with a gesture of its own.
    EXPECT_TRUE(tree.find(byText("card")).drag({{50, 50}, {52, 50}, {60, 40}}));
    EXPECT_EQ(heard, (std::vector<std::string>{"move 2,0", "move 10,-10", "drop 10,-10"}));
    EXPECT_NE(tree.html().find("data-gesture-min=\"3\" data-gesture-space=\"canvas\""), std::string::npos);
    EXPECT_NE(tree.html().find("data-on=\"gesture\""), std::string::npos);
    EXPECT_NE(tree.html().find("data-space=\"canvas\""), std::string::npos);
}
