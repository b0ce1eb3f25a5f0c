// The shared controls: row backgrounds, layered shadows, shimmer and its sweep, dot badges,
// shortcut glyphs and hints, and the text selection colour.

#include "Kit/Controls.h"

#include "Kit/SweepView.h"
#include "ThemeFixture.h"

#include "Runtime/Clock.h"
#include "UI/MediaClock.h"
#include "UI/ViewNode.h"
#include "UI/EditableTextView.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vexo {
namespace {

using namespace ui;
using testing::themed;

using testing::labelAt;

// Renders the shared controls under chosen themes and inspects the resulting trees for fills,
// strokes, masks, overlays and shadows. The switches in the theme's controls decide what is drawn,
// so a control is typically rendered with a switch unset and again with it set. The sweep case
// works on live native views in a window instead, with a manual media clock that it installs first
// and takes out at the end. Shortcut spelling and text selection are checked directly, without a
// tree.
Node shapePainted(const Rendered& tree, ShapeContent::Paint paint) {
    // Goes by how a shape is painted and not by its position, so a border or ring beside the fill
    // does not get in the way. The first match wins.
    for (const Node& node : tree.findAll(byKind(NodeKind::shape)))
        if (node.shape().paint == paint) return node;
    // Stands for no match.
    return Node();
}

// A selected row draws three shapes, of which only one is painted as a fill.
Node rowFill(const Rendered& tree) { return shapePainted(tree, ShapeContent::Paint::fill); }

// Two questions are tested: which state wins, and where its colour comes from. The order for a
// selected row is the theme's row fill, then the colour passed by the caller, then a tint of the
// label colour.
TEST(Controls, RowBackgroundsPickSelectedOverHoveredAndFallBackInOrder) {
    Appearance theme = Appearance::system();
    struct Case {
        const char* name;
        bool selected;
        bool hovering;
        std::optional<Color> plainSelected;
        std::optional<Color> plainHover;
        RGBA fill;
    };
    // Selected gives the label colour at 0.07 and hovered at 0.04; with both set the result is
    // 0.07, so the two do not add up. The last two rows pass both colours, and only the one for
    // the current state may be used.
    const Case cases[] = {
        {"neither", false, false, std::nullopt, std::nullopt, RGBA{0, 0, 0, 0}},
        {"selected", true, false, std::nullopt, std::nullopt, labelAt(0.07)},
        {"hovered", false, true, std::nullopt, std::nullopt, labelAt(0.04)},
        {"selected and hovered", true, true, std::nullopt, std::nullopt, labelAt(0.07)},
        {"plain selected", true, false, Color::hex("#0000ff"), Color::hex("#00ff00"), RGBA{0, 0, 1, 1}},
        {"plain hover", false, true, Color::hex("#0000ff"), Color::hex("#00ff00"), RGBA{0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = render(VEXORowBackground(c.selected, c.hovering, 8, c.plainSelected, c.plainHover), themed(theme));
        EXPECT_EQ(rowFill(tree).color(), c.fill);
        // A row that is not selected still has its fill, even a fully transparent one, so the
        // count is 1 and not 0.
        EXPECT_EQ(tree.findAll(byKind(NodeKind::shape)).size(), c.selected ? 3u : 1u);
    }
    theme.controls.row.fill = Color::hex("#ff0000");
    theme.controls.row.border = Color::hex("#00ff00");
    // The caller passes blue, yet red is expected, because a fill set in the theme comes first.
    auto tree = render(VEXORowBackground(true, false, 8, Color::hex("#0000ff"), std::nullopt), themed(theme));
    EXPECT_EQ(rowFill(tree).color(), (RGBA{1, 0, 0, 1}));
    auto strokes = tree.root().children();
    ASSERT_EQ(strokes.size(), 3u);  // fill, border, inner ring; no shadow layers
    EXPECT_EQ(strokes[1].shape().paint, ShapeContent::Paint::strokeBorder);
    EXPECT_EQ(strokes[1].color(), (RGBA{0, 1, 0, 1}));
    // The ring lies one unit inside the outline, so it runs along the inner side of the border.
    EXPECT_EQ(strokes[2].shape().shape.inset, 1);
}

TEST(Controls, LayeredShadowsDrawTheCurrentSchemesLayersOnlyOutsideTheShape) {
    // The first list is for the light scheme and the second for the dark, so this shadow has
    // nothing to draw in the light.
    LayeredShadow darkOnly({}, {ShadowLayer::ring(Color::black(), 1), ShadowLayer{Color::black(), 0, 4, 12, 0}});
    auto lightTree = render(LayeredShadowView(darkOnly, RoundedRectangle(6)), themed(Appearance::system()));
    // With no layers the view leaves no node at all, rather than an empty shape.
    EXPECT_FALSE(lightTree.root().exists());

    auto darkTree = render(LayeredShadowView(darkOnly, RoundedRectangle(6)),
                           themed(Appearance::system(), ColorScheme::dark));
    Node shadow = darkTree.root();
    ASSERT_TRUE(shadow.exists());
    const ShapeContent& shape = shadow.shape();
    EXPECT_EQ(shape.paint, ShapeContent::Paint::outerShadow);
    ASSERT_EQ(shape.shadows->size(), 2u);
    EXPECT_EQ(shape.shadows->front().spread, 1);  // the ring lies on top
    EXPECT_EQ(shape.clipOutset, 64);
    // The shadow reaches beyond its card, so it must not catch clicks meant for what lies there.
    EXPECT_FALSE(shadow.isHittable());
    EXPECT_TRUE(shadow.isAccessibilityHidden());
    // A layer is written as x, y, blur, spread and colour. The ring therefore has 1 in fourth
    // place only, and the layers keep the order they were given in.
    EXPECT_TRUE(darkTree.html().find("box-shadow:0px 0px 0px 1px rgba(0,0,0,1),0px 4px 12px 0px rgba(0,0,0,1)") !=
                std::string::npos);

    // The helper adds the shadow as a background of the view itself, so the card keeps its place
    // in the tree.
    auto behind = render(vexoShadow(Text("card"), LayeredShadow({ShadowLayer::ring(Color::black(), 2)}), Capsule()),
                         themed(Appearance::system()));
    ASSERT_EQ(behind.find(byText("card")).backgrounds().size(), 1u);
}

TEST(Controls, ShimmerSweepsOnlyWhenActiveEnabledAndMotionAllowed) {
    Appearance on = Appearance::system();
    on.controls.shimmer = true;
    struct Case {
        const char* name;
        bool active;
        bool themeShimmer;
        bool reduceMotion;
        bool sweeps;
    };
    // The sweep needs three things together: an active text, the theme's switch, and motion not
    // reduced. Each row after the first takes away just one of them.
    const Case cases[] = {
        {"all on", true, true, false, true},
        {"inactive", false, true, false, false},
        {"theme off", true, false, false, false},
        {"reduced motion", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentValues values = themed(c.themeShimmer ? on : Appearance::system());
        values.accessibilityReduceMotion = c.reduceMotion;
        auto tree = render(ShimmerText("Running", c.active), values);
        auto text = tree.find(byText("Running"));
        // Checked in every row: the text keeps its secondary colour whether or not a sweep runs
        // over it.
        EXPECT_EQ(text.color(), Color::system(SystemColor::secondaryLabel).resolve(ColorTraits{}));
        auto sweep = tree.find(byKind(NodeKind::native));
        EXPECT_EQ(sweep.exists(), c.sweeps);
        // The checks below look at the sweep itself and apply only to the row that has one.
        if (!sweep.exists()) continue;
        EXPECT_FALSE(sweep.isHittable());
        EXPECT_TRUE(sweep.isAccessibilityHidden());
        // The cast gives null if the native node wraps some other view, and the assertion then
        // stops before it is used.
        auto view = std::dynamic_pointer_cast<SweepView>(sweep.element().nativeView());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->band(), 0.06);
        EXPECT_EQ(view->color(), on.colors.text);
        // The band is masked by the text itself.
        ASSERT_EQ(sweep.masks().size(), 1u);
        EXPECT_EQ(sweep.masks()[0].text(), "Running");
    }
}

// Uses a clock moved by hand, so the two sweeps can be compared at an exact moment.
TEST(Controls, SweepViewsSkipUnchangedColoursAndShareOnePhase) {
    auto clock = std::make_shared<rt::ManualClock>();
    // The media clock is shared by the process, so it is replaced before any view exists and reset
    // on the last line.
    setMediaClock(clock);
    auto window = NativeWindow::make();
    auto container = std::make_shared<NativeView>();
    window->setContentView(container);

    auto first = std::make_shared<SweepView>();
    first->setFrame({{0, 0}, {100, 20}});
    // The view already has a width here; only the window is lacking, and that alone keeps the
    // animation from starting.
    EXPECT_TRUE(first->animations().empty());  // not in a window
    container->addSubview(first);
    // Entering the window may apply colours too, so the count is taken afterwards as a baseline.
    // Two equal calls then add just one.
    int applied = first->colorApplications();
    first->set(Color::system(SystemColor::label), 0.06);
    first->set(Color::system(SystemColor::label), 0.06);
    EXPECT_EQ(first->colorApplications(), applied + 1);
    // The band reaches 0.06 to either side of the middle: 0.5 - 0.06 = 0.44 and 0.5 + 0.06 = 0.56.
    EXPECT_EQ(first->gradient().locations, (std::vector<double>{0.44, 0.5, 0.56}));
    EXPECT_EQ(first->gradient().colors[0].alpha, 0);
    // For a width of 100 the gradient is three widths long and starts two widths to the left. Its
    // middle lies at -200 + 150 = -50, so the band is out of sight at rest.
    EXPECT_EQ(first->gradient().frame, (Rect{{-200, 0}, {300, 20}}));

    // The second view enters half a second after the first. Had each sweep started from its own
    // entry, their values would differ by that half second.
    clock->advance(std::chrono::milliseconds(500));
    auto second = std::make_shared<SweepView>();
    second->setFrame({{0, 0}, {100, 20}});
    container->addSubview(second);
    // Read once, so both animations are asked about the same moment.
    double now = mediaTime();
    ASSERT_EQ(first->animations().count("sweep"), 1u);
    ASSERT_EQ(second->animations().count("sweep"), 1u);
    EXPECT_NEAR(first->animations().at("sweep").valueAt(now), second->animations().at("sweep").valueAt(now), 1e-6);
    // Two widths. Moved by 200, the middle of the band goes from -50 to 150, past the right edge
    // at 100.
    EXPECT_EQ(first->animations().at("sweep").to, 200);

    auto empty = std::make_shared<SweepView>();
    container->addSubview(empty);
    EXPECT_TRUE(empty->animations().empty());  // zero width
    // The point lies inside the view's 100 by 20 frame, yet nothing is hit, so clicks go through
    // to what is below.
    EXPECT_EQ(first->hitTest({10, 10}), nullptr);
    setMediaClock(nullptr);
}

// A dot size in the theme gives the ringed form; without one the badge falls back to a plain dot
// of 7.
TEST(Controls, DotBadgesCutARingOrShowAPlainDot) {
    Appearance ringed = Appearance::system();
    ringed.controls.notificationDot = 8;
    auto hidden = render(VEXODotBadge(Symbol("bell"), false), themed(ringed));
    // The ring is part of the symbol's mask, so it cuts a gap out of the symbol instead of
    // painting over it.
    auto cut = hidden.find(bySymbol("bell")).masks().at(0);
    auto ring = cut.children().at(1);
    EXPECT_EQ(ring.frames().at(0).width, 14);  // 8 plus a ring of 3 on each side
    EXPECT_EQ(ring.offset(), (Point{3, -3}));
    // While the badge is hidden the ring stays in the tree but has no effect, so the symbol is
    // shown whole.
    EXPECT_EQ(ring.opacity(), 0);
    auto dot = hidden.find(bySymbol("bell")).overlays().at(0);
    // The hidden dot also stays in the tree, scaled down to 15% and transparent, with its frame
    // still 8 wide.
    EXPECT_EQ(dot.scales().at(0).x, 0.15);
    EXPECT_EQ(dot.opacity(), 0);
    EXPECT_EQ(dot.frames().at(0).width, 8);
    EXPECT_EQ(dot.color(), Color::system(SystemColor::controlAccent).resolve(ColorTraits{}));

    auto plainHidden = render(VEXODotBadge(Symbol("bell"), false), themed(Appearance::system()));
    // Here the plain form differs: a hidden plain dot is not in the tree at all.
    EXPECT_TRUE(plainHidden.find(bySymbol("bell")).overlays().empty());
    // A colour passed by the caller replaces the accent colour that the ringed case above falls
    // back to.
    auto plainShown = render(VEXODotBadge(Symbol("bell"), true, Color::hex("#ff0000")), themed(Appearance::system()));
    auto plainDot = plainShown.find(bySymbol("bell")).overlays().at(0);
    EXPECT_EQ(plainDot.frames().at(0).width, 7);
    EXPECT_EQ(plainDot.offset(), (Point{2, -2}));
    EXPECT_EQ(plainDot.color(), (RGBA{1, 0, 0, 1}));
}

TEST(Controls, ShortcutGlyphsListModifiersInOrderThenTheKey) {
    struct Case {
        KeyboardShortcut shortcut;
        std::string glyphs;
    };
    using M = EventModifiers;
    // The order is Ctrl, Alt, Shift, then the key. Command and control both read as Ctrl, which is
    // written once even when both are set, as in the Page Down row. Function, caps lock and the
    // numeric pad add nothing. Letters are put in upper case by full Unicode rules, so one letter
    // can become two, as "ß" becomes "SS".
    const Case cases[] = {
        {{KeyEquivalent{"k"}, M::command | M::shift}, "Ctrl+Shift+K"},
        {{KeyEquivalent::returnKey(), M::control | M::option}, "Ctrl+Alt+Enter"},
        {{KeyEquivalent::space(), M::command}, "Ctrl+Space"},
        {{KeyEquivalent::escape(), M::none}, "Esc"},
        {{KeyEquivalent::deleteForward(), M::function | M::capsLock}, "Delete"},
        {{KeyEquivalent::pageDown(), M::control | M::option | M::shift | M::command}, "Ctrl+Alt+Shift+Page Down"},
        {{KeyEquivalent{"ß"}, M::numericPad}, "SS"},
        {{KeyEquivalent{"é"}, M::option}, "Alt+É"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyphs);
        EXPECT_EQ(vexoGlyphs(c.shortcut), c.glyphs);
    }
}

TEST(Controls, ShortcutHintsShowOnlyWhenTheThemeTurnsThemOn) {
    // The hint is given no chord of its own. It takes the one from the shortcut wrapped around it.
    auto hinted = [](ui::View view) { return vexoKeyboardShortcut(std::move(view), KeyEquivalent{"k"}, EventModifiers::command); };
    auto off = render(hinted(HStack({Text("Go"), ShortcutHint()})), themed(Appearance::system()));
    EXPECT_FALSE(off.find(byText("Ctrl+K")).exists());
    // The switch affects only the drawing: the shortcut is still attached when no hint is shown.
    EXPECT_EQ(off.root().keyboardShortcut(), (KeyboardShortcut{KeyEquivalent{"k"}, EventModifiers::command}));

    Appearance on = Appearance::system();
    on.controls.showsShortcutHints = true;
    auto shown = render(hinted(HStack({Text("Go"), ShortcutHint()})), themed(on));
    auto chord = shown.find(byText("Ctrl+K"));
    ASSERT_TRUE(chord.exists());
    // A chord of several characters gets 3 on the left and right. The single "K" further down gets
    // none and relies on the minimum size of 16 by 16.
    EXPECT_EQ(chord.padding(), (EdgeInsets{0, 3, 0, 3}));
    EXPECT_EQ(chord.frames().at(0).minWidth, 16);
    EXPECT_EQ(chord.frames().at(0).minHeight, 16);
    EXPECT_DOUBLE_EQ(chord.opacity(), 0.6);
    EXPECT_TRUE(chord.isAccessibilityHidden());
    EXPECT_EQ(chord.font(), Font::system(11, FontWeight::medium));

    auto single = render(vexoKeyboardShortcut(ShortcutHint(), KeyEquivalent{"k"}, EventModifiers::none), themed(on));
    EXPECT_EQ(single.find(byText("K")).padding(), (EdgeInsets{}));
    // The theme allows hints here, but no shortcut surrounds this one, so there is nothing to
    // spell out.
    EXPECT_FALSE(render(ShortcutHint(), themed(on)).root().exists());
}

TEST(Controls, TextSelectionTakesTheThemesColourOnlyWhenSet) {
    EditableTextView view;
    // A copy taken before any change, to compare the background with later.
    TextAttributes before = view.selectedTextAttributes;
    // Set to values that can be recognised afterwards, so it shows whether the call keeps or
    // clears them.
    view.selectedTextAttributes.foregroundColor = Color::white(1);
    view.selectedTextAttributes.underlineColor = Color::white(0.5);
    applyVEXOSelection(view, Appearance::system());
    // With no colour in the theme the call leaves both the background and the custom foreground
    // alone.
    EXPECT_EQ(view.selectedTextAttributes.backgroundColor, before.backgroundColor);
    EXPECT_EQ(view.selectedTextAttributes.foregroundColor, Color::white(1));

    Appearance theme = Appearance::system();
    theme.controls.textSelection = Color::hex("#ffcc00");
    applyVEXOSelection(view, theme);
    EXPECT_EQ(view.selectedTextAttributes.backgroundColor, Color::hex("#ffcc00"));
    // A theme colour also clears the foreground, so selected text is no longer forced to white,
    // while unrelated attributes such as the underline colour stay.
    EXPECT_FALSE(view.selectedTextAttributes.foregroundColor.has_value());
    EXPECT_EQ(view.selectedTextAttributes.underlineColor, Color::white(0.5));
}

}  // namespace
}  // namespace vexo
