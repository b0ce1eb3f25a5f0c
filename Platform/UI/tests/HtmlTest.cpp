#include "UI/AlignedGrid.h"
#include "UI/Driver.h"
#include "UI/Grid.h"
#include "UI/Html.h"
#include "UI/Image.h"
#include "UI/Menus.h"
#include "UI/SubtreeLooks.h"
#include "UI/Symbols.h"
#include "UI/TextFieldStyle.h"
#include "UI/Views.h"

#include "TestSupport/HeadlessChromium.h"
#include "TestSupport/TestArtefacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>

using namespace vexo;
using namespace vexo::ui;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

}  // namespace

TEST(Html, EscapesEveryTextItWrites) {
    FontSpec hostile(13, FontWeight::regular);
    auto tree = render(VStack({
        Text("<script>alert('x')</script> & \"quotes\""),
        Button([] {}, Symbol("xmark")).help("a\"b<c>").accessibilityLabel("<Close>"),
        TextField("<placeholder>", Binding<std::string>::constant("\"value\"")),
        Text("font").font(Font::custom("Evil\"; background:url(x)</style>", 12)),
    }));
    std::string page = tree.html();
    EXPECT_FALSE(has(page, "<script>"));
    EXPECT_TRUE(has(page, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;quotes&quot;"));
    EXPECT_TRUE(has(page, "title=\"a&quot;b&lt;c&gt;\""));
    EXPECT_TRUE(has(page, "aria-label=\"&lt;Close&gt;\""));
    EXPECT_TRUE(has(page, "placeholder=\"&lt;placeholder&gt;\""));
    EXPECT_FALSE(has(page, "</style>"));
    std::string document = htmlPage("<T>", page);
    EXPECT_TRUE(has(document, "<title>&lt;T&gt;</title>"));
}

TEST(Html, NumbersKeepTheirPlaceWithoutExponents) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    const Case cases[] = {
        {0, 2, "0"},           {-0.0000001, 2, "0"},     {-0.004, 2, "0"},          {1.5, 2, "1.5"},
        {12345.678, 2, "12345.68"}, {1e7, 2, "10000000"}, {-250.125, 2, "-250.13"}, {99.999, 2, "100"},
        {1.0 / 3, 6, "0.333333"},   {1234567.5, 6, "1234567.5"}, {std::nan(""), 2, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(cssNumber(c.value, c.decimals), c.text) << c.value;
    // A far position in a drawn page stays where it is.
    auto tree = render(Text("far").offset(12345.6, -20000.25), {}, Size{100, 100});
    std::string page = tree.html();
    EXPECT_TRUE(has(page, "12345.6px")) << page;
    EXPECT_FALSE(has(page, "e+0")) << page;
}

TEST(Html, DrawsStacksFontsColoursAndSymbols) {
    EnvironmentValues dark;
    dark.colorScheme = ColorScheme::dark;
    auto tree = render(HStack({.alignment = VAlign::center, .spacing = 2},
                              {
                                  Text("Hi").font(Font::system(13, FontWeight::medium)),
                                  Symbol("plus").foreground(Color::system(SystemColor::systemRed)),
                                  RoundedRectangle(7).fill(Color::system(SystemColor::label).withAlpha(0.08)),
                                  Capsule().fill(Material::ultraThin),
                              })
                           .opacity(0.5),
                       dark);
    std::string page = tree.html();
    EXPECT_TRUE(has(page, "class=\"vx-h\" style=\"flex:1 1 auto;min-height:0;gap:2px;align-items:center;\""));
    EXPECT_TRUE(has(page, "font:500 13px"));
    EXPECT_TRUE(has(page, "color:rgba(255,255,255,0.85)"));     // label in the dark
    EXPECT_TRUE(has(page, "color:rgba(255,69,58,1)"));          // dark red
    EXPECT_TRUE(has(page, "border-radius:7px;background:rgba(255,255,255,0.08)"));
    EXPECT_TRUE(has(page, "backdrop-filter:blur(20px)"));
    EXPECT_TRUE(has(page, "data-symbol=\"plus\""));
    // Names outside the table draw a placeholder.
    EXPECT_TRUE(hasSymbol("plus"));
    EXPECT_FALSE(hasSymbol("no.such.symbol"));
    EXPECT_EQ(symbolMarkup("no.such.symbol"), symbolMarkup("another.unknown"));
    EXPECT_NE(symbolMarkup("plus"), symbolMarkup("no.such.symbol"));
    EXPECT_TRUE(has(page, "opacity:0.5"));
}

TEST(Html, TurnsRotatedViewsAboutTheirAnchor) {
    auto tree = render(HStack({Symbol("chevron.right").rotationEffect(90), Text("x").rotationEffect(-45, UnitPoint::topLeading())}));
    EXPECT_TRUE(has(tree.html(), "transform:rotate(90deg);transform-origin:50% 50%;"));
    EXPECT_TRUE(has(tree.html(), "transform:rotate(-45deg);transform-origin:0% 0%;"));
    EXPECT_EQ(tree.find(bySymbol("chevron.right")).rotation(), 90);
    EXPECT_EQ(tree.find(byText("x")).rotation(), -45);
}

TEST(Html, DrawsStyledRunsEscaped) {
    auto tree = render(StyledText({TextRun{.text = "a <b>\n  "},
                                   TextRun{.text = "bold", .strong = true},
                                   TextRun{.text = "x&y", .code = true, .background = Color::white(0.5)},
                                   TextRun{.text = "site", .link = "https://e.x/?a=1&b=\"2\""}},
                                  3));
    const std::string page = tree.html();
    EXPECT_TRUE(has(page, "white-space:pre-wrap;"));
    EXPECT_TRUE(has(page, "line-height:calc(1.2em + 3px);"));
    EXPECT_TRUE(has(page, ">a &lt;b&gt;\n  </span>"));
    EXPECT_TRUE(has(page, "font-weight:600;\">bold</span>"));
    EXPECT_TRUE(has(page, ">x&amp;y</span>"));
    EXPECT_TRUE(has(page, "data-href=\"https://e.x/?a=1&amp;b=&quot;2&quot;\""));
    EXPECT_FALSE(has(page, "<b>"));
    EXPECT_TRUE(tree.find(byText("a <b>\n  boldx&ysite")).exists());
}

// The page's parser ends a <button> at a <button> inside it: a button in a button's label is a
// span in the button's role, which still takes taps and can be turned off.
TEST(Html, AButtonInAButtonsLabelStaysInside) {
    auto tree = render(Button([] {}, HStack({Text("Tab"), Button([] {}, Text("Close")).disabled(true)})));
    std::string page = tree.html();
    const std::size_t outer = page.find("<button");
    const std::size_t inner = page.find("<span class=\"vx-button\"");
    ASSERT_NE(outer, std::string::npos);
    ASSERT_NE(inner, std::string::npos);
    EXPECT_EQ(page.find("<button", outer + 1), std::string::npos);
    EXPECT_LT(inner, page.find("</button>"));
    EXPECT_TRUE(has(page.substr(inner, page.find('>', inner) - inner), "role=\"button\" aria-disabled=\"true\""));
    EXPECT_TRUE(has(page.substr(inner), "data-on=\"tap press\""));
}

TEST(Html, DrawsAPictureThatFillsOrFitsItsFrame) {
    auto picture = std::make_shared<NativeImage>(NativeImage{"image/png", {1, 2, 3}, 20, 40});
    auto tree = render(HStack({Image(picture, ContentMode::fill).frame({.width = 72, .height = 54}),
                               Image(picture, ContentMode::fit),
                               Image(std::make_shared<NativeImage>(NativeImage{"image/png);x:(", {1}, 1, 1}),
                                     ContentMode::fit),
                               Image(picture, ContentMode::fit).frame({.width = 10})}));
    std::vector<Node> images = tree.findAll(byRole(Role::image));
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].image().image, picture);
    EXPECT_EQ(images[1].idealSize(), (Size{20, 40})) << "its own size unless framed";
    EXPECT_EQ(images[0].idealSize(), (Size{72, 54}));
    EXPECT_EQ(images[3].idealSize(), (Size{10, 20})) << "narrower than itself, its height follows";
    std::string page = tree.html();
    EXPECT_TRUE(has(page, "background:url(data:image/png;base64,AQID) center/cover no-repeat;"));
    EXPECT_TRUE(has(page, "background:url(data:image/png;base64,AQID) center/contain no-repeat;"));
    EXPECT_FALSE(has(page, "x:(")) << "a media type that is no plain word is left out";
    EXPECT_TRUE(has(page, "no-repeat;aspect-ratio:20/40;")) << "a width alone gives the height";
}

TEST(Html, AGrowingFieldIsAsTallAsItsLinesWithinItsLimits) {
    struct Case { std::string text; double lines; };
    for (const Case& c : {Case{"", 1}, Case{"one", 1}, Case{"a\nb", 2}, Case{"\n\n\n", 4}, Case{"1\n2\n3\n4\n5\n6", 4}}) {
        SCOPED_TRACE(c.text);
        auto tree = render(TextField("Reply…", Binding<std::string>::constant(c.text), {1, 4}).font(Font::system(10)));
        Node field = tree.find(byRole(Role::textField));
        ASSERT_TRUE(field.exists());
        EXPECT_DOUBLE_EQ(field.idealSize().height, 8 + c.lines * 12);
    }
    auto tree = render(TextField("Reply <now>", Binding<std::string>::constant("\nfirst & second"), {1, 4}));
    std::string page = tree.html();
    EXPECT_TRUE(has(page, "<textarea class=\"vx-field vx-grow\""));
    EXPECT_TRUE(has(page, "min-height:calc(1lh + 8px);max-height:calc(4lh + 8px);"));
    EXPECT_TRUE(has(page, "placeholder=\"Reply &lt;now&gt;\""));
    EXPECT_TRUE(has(page, " rows=\"1\">\n\nfirst &amp; second</textarea>")) << "the leading line feed is kept";
    EXPECT_FALSE(has(render(TextField("Plain", Binding<std::string>::constant("x"))).html(), "textarea"));
}

TEST(Html, APlainFieldHasNoBorderNorFocusRing) {
    const auto field = [](bool plain) {
        View made = TextField("Show a window", Binding<std::string>::constant(""));
        if (plain) made = std::move(made).environment(textFieldStyleKey, TextFieldStyle::plain);
        return render(VStack({made, TextField("Note", Binding<std::string>::constant(""), {1, 3})})).html();
    };
    EXPECT_TRUE(has(field(true), "<input class=\"vx-field vx-plain\""));
    EXPECT_TRUE(has(field(true), "<textarea class=\"vx-field vx-grow\"")) << "only the fields inside the style are plain";
    EXPECT_TRUE(has(field(false), "<input class=\"vx-field\""));
    EXPECT_FALSE(has(field(false), "vx-plain\""));
    EXPECT_TRUE(has(std::string(htmlStyleSheet()), ".vx-field.vx-plain,.vx-field.vx-plain:focus{border:0;"));
}

TEST(Html, ViewsThatGrowInARowShareItEquallyAndALoneOneTakesWhatIsLeft) {
    const auto card = [](std::string label) {
        return VStack({Text(std::move(label))}).frame({.maxWidth = infinity}).id(label);
    };
    std::string page = render(HStack({card("One"), card("A label many times longer than the first one"), Text("x")})).html();
    EXPECT_EQ(count(page, "flex:1 1 0;"), 2u) << page;
    EXPECT_FALSE(has(page, "flex:1 1 auto;"));
    std::string lone = render(HStack({card("One"), Text("A label beside it")})).html();
    EXPECT_TRUE(has(lone, "flex:1 1 auto;"));
    EXPECT_FALSE(has(lone, "flex:1 1 0;"));
}

TEST(Html, AWrappingRowGoesOnToFurtherRows) {
    auto row = [](bool wraps) {
        return HStack({.spacing = 8, .wraps = wraps}, {Text("aaaa"), Text("bbbb"), Text("cccc"), Spacer(0)})
            .font(Font::system(10))
            .frame({.width = 60});
    };
    auto tree = render(VStack({row(true), row(false)}));
    std::vector<Node> rows = tree.findAll(byKind(NodeKind::stack));
    ASSERT_EQ(rows.size(), 3u);
    // Three texts 22 points wide: two fit in 60 points, the third starts a second row.
    EXPECT_EQ(rows[1].idealSize(), (Size{60, 12 + 8 + 12}));
    EXPECT_EQ(rows[2].idealSize().height, 12);
    const std::string page = tree.html();
    EXPECT_EQ(page.find("flex-wrap:wrap;"), page.rfind("flex-wrap:wrap;")) << "only the wrapping row";
    EXPECT_NE(page.find("flex-wrap:wrap;"), std::string::npos);
}

namespace {

// Lays the page out in headless Chromium, which writes the box of every element with an id into the
// page it dumps (and whether the halves of each text cut in its middle are shown), and screenshots
// it into the test artefacts. In a window, the root is the viewport's height, as the web front's is.
std::string laidOut(const std::string& body, const std::string& name, bool window = false) {
    const std::string script =
        "<script>for (const e of document.querySelectorAll('[id]')) { const r = e.getBoundingClientRect();"
        " e.setAttribute('data-box', Math.round(r.left) + ',' + Math.round(r.width));"
        " e.setAttribute('data-vbox', Math.round(r.top) + ',' + Math.round(r.height)); }"
        // Scroll timelines take their state on the first frame.
        " requestAnimationFrame(() => requestAnimationFrame(() => { for (const e of document.querySelectorAll('.vx-halves'))"
        " e.closest('[id]').setAttribute('data-halves', getComputedStyle(e).visibility);"
        " document.body.setAttribute('data-framed', 'yes'); }));</script>";
    const std::string style = window ? "<style>body{margin:0}.vx-root{height:300px}</style>" : "<style>body{margin:0}</style>";
    const std::filesystem::path page = vexo::testing::writeArtefact(name + ".html", htmlPage(name, style + body + script));
    EXPECT_TRUE(vexo::testing::screenshotPage(page, 1200, 300));
    // The frames run on the compositor's own clock, and on a busy machine the virtual time can run
    // out before the second one: the page is dumped again until it shows they ran.
    std::string dom;
    for (int run = 0; run < 5; ++run) {
        dom = vexo::testing::runHeadlessChromium(page, 1200, 300, {"--virtual-time-budget=1000", "--dump-dom"}).outputText();
        if (dom.find("data-framed=\"yes\"") != std::string::npos) return dom;
    }
    ADD_FAILURE() << name << ": no run of the page drew its second frame before it was dumped";
    return dom;
}

// The left edge and width Chromium gave the element with the id.
std::pair<int, int> box(const std::string& dom, const std::string& id) {
    std::smatch found;
    if (!std::regex_search(dom, found, std::regex("id=\"" + id + "\"[^>]*data-box=\"(-?[0-9]+),([0-9]+)\""))) return {-1, -1};
    return {std::stoi(found[1]), std::stoi(found[2])};
}

// The top edge and height Chromium gave the element with the id.
std::pair<int, int> vbox(const std::string& dom, const std::string& id) {
    std::smatch found;
    if (!std::regex_search(dom, found, std::regex("id=\"" + id + "\"[^>]*data-vbox=\"(-?[0-9]+),([0-9]+)\""))) return {-1, -1};
    return {std::stoi(found[1]), std::stoi(found[2])};
}

}  // namespace

// A frame with a finite maximum width takes the width offered up to that maximum and is placed by the
// alignment around it, as a column of a page is centred in a wider window; its content fills it.
TEST(Html, AFrameWithAMaximumWidthTakesTheWidthOfferedUpToIt) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    constexpr double fill = std::numeric_limits<double>::infinity();
    auto tree = render(VStack({.alignment = HAlign::leading, .spacing = 8},
                              {
                                  VStack({.alignment = HAlign::leading}, {Text("A short row").id("row")})
                                      .frame({.maxWidth = fill, .alignment = Alignment::leading()})
                                      .padding(Edges::horizontal, 28)
                                      .frame({.maxWidth = 776})
                                      .frame({.maxWidth = fill})
                                      .id("column"),
                                  Text("Capped at 300").frame({.maxWidth = 300}).background(Rectangle().fill(Color::rgb(0.9, 0.9, 1))).id("capped"),
                                  Text("Fixed").frame({.width = 100}).id("fixed"),
                              })
                           .frame({.maxWidth = fill}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "capped-frame");
    // The column: 776 points centred in 1200, its row filling it inside the margins.
    EXPECT_EQ(box(dom, id("column")), std::make_pair(0, 1200));
    EXPECT_EQ(box(dom, id("row")).first, 212 + 28);
    // Alone in a leading column, the capped frame takes its 300 points; the fixed one its width.
    EXPECT_EQ(box(dom, id("capped")), std::make_pair(0, 300));
    EXPECT_EQ(box(dom, id("fixed")), std::make_pair(0, 100));
}

// A frame with a finite maximum height takes the height offered up to that maximum: shapes in a
// column of fixed height, with padding around one, a shape in a layered stack, and a shape and a
// scroll view beside a taller neighbour in a row.
TEST(Html, AFrameWithAMaximumHeightTakesTheHeightOfferedUpToIt) {
    if (!std::filesystem::exists("/usr/lib/chromium/chromium")) GTEST_SKIP() << "no Chromium";
    auto tree = render(HStack({.alignment = VAlign::top, .spacing = 8},
                              {
                                  VStack({.spacing = 0},
                                         {
                                             Rectangle().fill(Color::rgb(1, 0.8, 0.8)).frame({.maxHeight = 40}).id("bar"),
                                             Rectangle().fill(Color::rgb(0.8, 1, 0.8)).frame({.maxHeight = 40}).padding(5).id("padded"),
                                             Spacer(),
                                         })
                                      .frame({.width = 100, .height = 200}),
                                  ZStack({
                                      Rectangle().fill(Color::rgb(0.9, 0.9, 0.9)).frame({.width = 60, .height = 200}),
                                      Rectangle().fill(Color::rgb(0.8, 0.8, 1)).frame({.maxHeight = 70}).id("layer"),
                                  }),
                                  HStack({.alignment = VAlign::top, .spacing = 4},
                                         {
                                             Text("tall").frame({.height = 150}),
                                             Rectangle().fill(Color::rgb(0.8, 0.8, 1)).frame({.width = 20, .maxHeight = 100}).id("side"),
                                             ScrollView(Text("short")).frame({.maxHeight = 120}).id("scroll"),
                                         }),
                                  ScrollView(VStack({Text("a"), Text("b"), Text("c"), Text("d"), Text("e"), Text("f")}))
                                      .frame({.maxHeight = 30})
                                      .id("long"),
                              }),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "capped-height");
    EXPECT_EQ(vbox(dom, id("bar")).second, 40);
    EXPECT_EQ(vbox(dom, id("padded")), std::make_pair(40, 50));
    EXPECT_EQ(vbox(dom, id("layer")).second, 70);
    EXPECT_EQ(vbox(dom, id("scroll")).second, 120);
    EXPECT_EQ(vbox(dom, id("side")).second, 100);
    EXPECT_EQ(vbox(dom, id("long")).second, 30) << "content taller than the maximum scrolls";
}

// A text editor fills its frame from the top, as the platform's does: in a frame taller than its
// text it is as tall as the frame, so a placeholder laid over its top-leading corner lies on it and
// a click on the placeholder reaches it.
TEST(Html, ATextEditorFillsItsFrameFromTheTop) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    auto tree = render(VStack({.alignment = HAlign::leading, .spacing = 4},
                              {
                                  TextEditor(Binding<std::string>::constant(""))
                                      .overlay(Text("Notes for this thread").padding(Edges::leading, 5).allowsHitTesting(false).id("hint"),
                                               Alignment::topLeading())
                                      .frame({.minHeight = 90, .maxHeight = 260, .alignment = Alignment::topLeading()})
                                      .id("frame"),
                                  Text("below"),
                              })
                           .frame({.width = 300}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string probe =
        "<script>const t = document.querySelector('textarea'), r = t.getBoundingClientRect();"
        " t.setAttribute('data-area', Math.round(r.top) + ',' + Math.round(r.height));"
        " const h = document.getElementById('" + id("hint") + "').getBoundingClientRect();"
        " t.setAttribute('data-hit', String(document.elementFromPoint(h.left + 20, h.top + h.height / 2) === t));</script>";
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options) + probe, "text-editor-frame");
    std::smatch area, hit;
    ASSERT_TRUE(std::regex_search(dom, area, std::regex("<textarea[^>]*data-area=\"(-?[0-9]+),([0-9]+)\"")));
    EXPECT_EQ(std::make_pair(std::stoi(area[1]), std::stoi(area[2])), vbox(dom, id("frame")));
    EXPECT_EQ(vbox(dom, id("frame")).second, 90);
    ASSERT_TRUE(std::regex_search(dom, hit, std::regex("<textarea[^>]*data-hit=\"([a-z]+)\"")));
    EXPECT_EQ(hit[1].str(), "true") << "a click on the placeholder reaches the editor";
}

// A group draws no box: its children are laid out by the stack around it, stretched across and
// spaced as the stack's own; a spacer among them widens that stack, pushing a label to its end.
TEST(Html, AGroupsChildrenAreLaidOutByTheStackAroundIt) {
    if (!std::filesystem::exists("/usr/lib/chromium/chromium")) GTEST_SKIP() << "no Chromium";
    constexpr double fill = std::numeric_limits<double>::infinity();
    auto row = [&](const std::string& key) {
        return Text(key).frame({.height = 20, .maxWidth = fill, .alignment = Alignment::leading()}).id(key);
    };
    auto tree = render(VStack({.alignment = HAlign::leading, .spacing = 10},
                              {row("first"), Group({Group({row("second")}), row("third")}),
                               HStack({.spacing = 8}, {Group({Spacer(), Text("Fire").fixedSize().id("output")})})
                                   .frame({.width = 300, .alignment = Alignment::top()})})
                           .frame({.maxWidth = fill}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "group-rows");
    for (const char* key : {"first", "second", "third"}) EXPECT_EQ(box(dom, id(key)), std::make_pair(0, 1200)) << key;
    EXPECT_EQ(vbox(dom, id("second")).first, 30);
    EXPECT_EQ(vbox(dom, id("third")).first, 60);
    EXPECT_EQ(box(dom, id("output")).first + box(dom, id("output")).second, 300) << "the label sits at the row's end";
}

// A row that scrolls sideways is as tall as its content, as a composer's attachment cards above its
// text: the column around it keeps its own height however much room there is, and the text follows
// the row at once.
TEST(Html, ARowThatScrollsSidewaysIsAsTallAsItsContent) {
    if (!std::filesystem::exists("/usr/lib/chromium/chromium")) GTEST_SKIP() << "no Chromium";
    constexpr double fill = std::numeric_limits<double>::infinity();
    auto card = [](const std::string& name) { return View(Rectangle().fill(Color::rgb(0.2, 0.5, 0.9)).frame({.width = 64, .height = 64}).id(name)); };
    auto tree = render(VStack({.spacing = 0},
                              {
                                  Spacer(),
                                  VStack({.alignment = HAlign::leading, .spacing = 6},
                                         {
                                             ScrollView(ScrollAxes::horizontal, HStack({.spacing = 10}, {card("first"), card("second")})).id("cards"),
                                             Text("The text").font(Font::system(14)).id("text"),
                                         })
                                      .id("box"),
                              })
                           .frame({.height = 300, .maxWidth = fill}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "sideways-row");
    EXPECT_EQ(vbox(dom, id("cards")).second, 64);
    EXPECT_EQ(vbox(dom, id("text")).first, vbox(dom, id("cards")).first + 64 + 6);
    // The column sits at the bottom of the window, as tall as the row, the gap and the text.
    const auto [top, height] = vbox(dom, id("box"));
    EXPECT_NEAR(top + height, 300, 1);
    EXPECT_LT(height, 100);
    // Across, the row takes the width it is offered.
    EXPECT_EQ(box(dom, id("cards")).second, 1200);
}

// In a window, a scroll view deep in wrappers and layers scrolls inside the place its column leaves
// it: the rows above and below stay in the window however long its content is.
TEST(Html, AScrollViewScrollsInsideThePlaceItsWindowOffers) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    constexpr double fill = std::numeric_limits<double>::infinity();
    std::vector<View> rows;
    for (int i = 0; i < 60; ++i) rows.push_back(Text("Row " + std::to_string(i)).padding(4));
    auto tree = render(VStack({.spacing = 0},
                              {
                                  Text("Title").padding(6).id("title"),
                                  ZStack({ScrollView(VStack({.alignment = HAlign::leading}, std::move(rows)).frame({.maxWidth = fill}))
                                              .padding(8)
                                              .id("scroll")})
                                      .background(Rectangle().fill(Color::rgb(0.95, 0.95, 1)))
                                      .id("pane"),
                                  Text("Composer").padding(6).id("composer"),
                              })
                           .frame({.maxWidth = fill, .maxHeight = fill}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "bounded-scroll", true);
    EXPECT_EQ(vbox(dom, id("title")).first, 0);
    const auto [top, height] = vbox(dom, id("composer"));
    EXPECT_NEAR(top + height, 300, 1) << "the composer stays at the bottom of the window";
    EXPECT_LT(vbox(dom, id("scroll")).second, 300);
    EXPECT_EQ(vbox(dom, id("pane")).first, vbox(dom, id("title")).second);
}

// What a column offers its width to: a grid of no minimum is one column of rows one under the
// other, a field fills a frame of no maximum, and a text cut in its middle is cut only when it does
// not fit.
TEST(Html, GridsFieldsAndCutTextsTakeTheWidthOffered) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    constexpr double fill = std::numeric_limits<double>::infinity();
    auto tree = render(VStack({.alignment = HAlign::leading, .spacing = 8},
                              {
                                  LazyVGrid({.columns = {.minimum = 0, .maximum = fill, .spacing = 0}, .alignment = HAlign::leading, .spacing = 0},
                                            3, [](std::size_t i) { return Text("Automation " + std::to_string(i)).id("row" + std::to_string(i)); })
                                      .id("list"),
                                  TextField("Type a command", Binding<std::string>::constant("")).frame({.maxWidth = fill}).id("field"),
                                  Text("~/work/demo-app").lineLimit(1).truncationMode(TruncationMode::middle).id("fits"),
                                  Text("~/work/a-folder-whose-name-is-long/demo-app")
                                      .lineLimit(1)
                                      .truncationMode(TruncationMode::middle)
                                      .frame({.width = 120})
                                      .id("cut"),
                              })
                           .frame({.maxWidth = fill}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "column-widths");
    EXPECT_EQ(box(dom, id("list")).second, 1200);
    for (int i = 1; i < 3; ++i) {
        const std::string row = "row" + std::to_string(i), above = "row" + std::to_string(i - 1);
        EXPECT_GT(vbox(dom, id(row)).first, vbox(dom, id(above)).first) << row << " lies under " << above;
        EXPECT_GT(box(dom, id(row)).second, 60) << row;
    }
    EXPECT_EQ(box(dom, id("field")).second, 1200);
    auto halves = [&](const std::string& key) {
        std::smatch found;
        if (!std::regex_search(dom, found, std::regex("id=\"" + id(key) + "\"[^>]*data-halves=\"([a-z]+)\""))) return std::string("none");
        return found[1].str();
    };
    EXPECT_EQ(halves("fits"), "hidden");
    EXPECT_EQ(halves("cut"), "visible");
}

// In a row that lacks room, the long title wraps and the short views beside it keep their width: a
// badge stays on one line, and so does a button's label.
TEST(Html, ShortViewsInARowKeepTheirWidthWhileALongTextWraps) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    const std::string title = "A review card whose title runs on far longer than the row it sits in can hold on one line";
    auto tree = render(HStack({.alignment = VAlign::top, .spacing = 8},
                              {
                                  Text(title).id("title"),
                                  Text("ASK").font(Font::system(11)).padding(4).background(Capsule().fill(Color::rgb(0.9, 0.9, 1))).id("badge"),
                                  Button([] {}, Text("Done")).id("done"),
                              })
                           .frame({.width = 300}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "short-in-a-row");
    EXPECT_LT(vbox(dom, id("badge")).second, 30) << "the badge keeps one line";
    EXPECT_GT(box(dom, id("badge")).second, 20);
    EXPECT_LT(vbox(dom, id("done")).second, 20) << "the button's label keeps one line";
    EXPECT_GT(vbox(dom, id("title")).second, 40) << "the title wraps";
    EXPECT_LE(box(dom, id("done")).first + box(dom, id("done")).second, 300);
}

// Label and value rows in an aligned grid: every value starts where the widest label ends, a row
// with one cell leaves the second column empty, and a value longer than the place is cut to it.
TEST(Html, AnAlignedGridLinesUpItsColumnsAndCutsItsLastOneToThePlace) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    auto value = [](const std::string& text, const std::string& key) {
        return Text(text).lineLimit(1).truncationMode(TruncationMode::middle).id(key);
    };
    auto tree = render(VStack({.alignment = HAlign::leading},
                              {Grid({.alignment = HAlign::leading, .horizontalSpacing = 10, .verticalSpacing = 3},
                                    {GridRow{{Text("Branch").id("branch"), value("main", "main")}},
                                     GridRow{{Text("Tool calls").id("calls"), value("42", "42")}},
                                     GridRow{{Text("Status").id("status")}},
                                     GridRow{{Text("Model").id("model"), value("claude-a-model-whose-name-runs-on-and-on", "long")}}})})
                           .frame({.width = 220}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "aligned-grid");
    const int valuesAt = box(dom, id("calls")).first + box(dom, id("calls")).second + 10;
    for (const char* key : {"main", "42", "long"}) EXPECT_EQ(box(dom, id(key)).first, valuesAt) << key;
    for (const char* key : {"branch", "status", "model"}) EXPECT_EQ(box(dom, id(key)).first, 0) << key;
    EXPECT_LE(box(dom, id("long")).first + box(dom, id("long")).second, 221) << "cut to the place (edges rounded apart)";
    EXPECT_LT(vbox(dom, id("42")).first, vbox(dom, id("status")).first);
    EXPECT_LT(vbox(dom, id("status")).first + vbox(dom, id("status")).second, vbox(dom, id("long")).first);
    EXPECT_EQ(vbox(dom, id("long")).second, vbox(dom, id("main")).second) << "one line";
}

// A divider spans the column it is in, wrapped in a fade or a margin as bare.
TEST(Html, ADividerSpansItsColumnWhateverWrapsIt) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    auto tree = render(VStack({.alignment = HAlign::leading, .spacing = 8},
                              {
                                  Text("Above").frame({.maxWidth = std::numeric_limits<double>::infinity()}),
                                  Divider().id("bare"),
                                  Divider().opacity(0.5).id("faded"),
                                  Divider().opacity(0.6).padding(Edges::leading, 40).id("inset"),
                              })
                           .frame({.width = 400}),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options), "dividers");
    for (const char* key : {"bare", "faded", "inset"}) EXPECT_EQ(box(dom, id(key)), std::make_pair(0, 400)) << key;
}

// A text cut in its middle shows its start and its end, each half given the same share of the
// place; a field in a row beside a flexible space is as wide as its text while the row has room.
TEST(Html, AMiddleCutShowsBothEndsAndAFieldBesideASpaceShowsItsText) {
    if (!vexo::testing::hasChromium()) GTEST_SKIP() << "no Chromium";
    const std::string name = "Morning summary of the commits of yesterday";
    auto cut = [](double width, const std::string& key) {
        return Text("~/work/a-folder-whose-name-is-long/and-deeper-still/demo-app")
            .lineLimit(1)
            .truncationMode(TruncationMode::middle)
            .frame({.width = width, .alignment = Alignment::leading()})
            .id(key);
    };
    auto tree = render(VStack({.alignment = HAlign::leading, .spacing = 8},
                              {
                                  cut(120, "narrow"),
                                  cut(300, "wider"),
                                  HStack({.alignment = VAlign::center, .spacing = 10},
                                         {VStack({.alignment = HAlign::leading, .spacing = 4},
                                                 {TextField("Name", Binding<std::string>::constant(name)).font(Font::system(26)),
                                                  Text("Daily at 9:00")}),
                                          Spacer(16), Button([] {}, Text("Run now"))})
                                      .frame({.width = 900}),
                              }),
                       {}, Size{1200, 300});
    const HtmlOptions options{.identities = "h-", .native = {}};
    auto id = [&](const std::string& key) { return htmlElementID("h-", tree.find(byID(key)).identity()); };
    // Each half's width and the field's, against the width of their whole text.
    const std::string probe =
        "<script>for (const h of document.querySelectorAll('.vx-halves')) h.closest('[id]').setAttribute('data-halves-width',"
        " [...h.children].map((half) => Math.round(half.getBoundingClientRect().width)).join(','));"
        " const f = document.querySelector('input'); f.setAttribute('data-fits', String(f.scrollWidth <= f.clientWidth));</script>";
    const std::string dom = laidOut(html(tree.tree(), ColorTraits{}, options) + probe, "middle-cut-and-field");
    for (const auto& [key, width] : {std::pair<std::string, int>{"narrow", 120}, {"wider", 300}}) {
        std::smatch halves;
        ASSERT_TRUE(std::regex_search(dom, halves, std::regex("id=\"" + id(key) + "\"[^>]*data-halves-width=\"([0-9]+),([0-9]+)\"")))
            << key;
        const int first = std::stoi(halves[1]), end = std::stoi(halves[2]);
        EXPECT_LE(first + end, width) << key;
        EXPECT_GE(first + end, width - 2) << key << ": the halves fill the place";
        EXPECT_LE(std::abs(first - end), width / 5) << key << ": the end half is as wide as the first, not a sliver";
    }
    std::smatch fits;
    ASSERT_TRUE(std::regex_search(dom, fits, std::regex("<input[^>]*data-fits=\"([a-z]+)\"")));
    EXPECT_EQ(fits[1].str(), "true") << "the field shows its whole text";
}

TEST(Html, AStruckTextHasALineThroughIt) {
    auto tree = render(VStack({Text("Write the parser").environment(strikethroughKey, true).id("done"),
                               Text("Ship it").environment(strikethroughKey, false).id("pending")}));
    const std::string page = tree.html();
    EXPECT_EQ(count(page, "text-decoration:line-through"), 1u) << page;
    EXPECT_LT(page.find("text-decoration:line-through"), page.find("Write the parser"));
}
