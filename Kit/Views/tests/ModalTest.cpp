// The modal card: its entrance, its ways out and its edge.

#include "Kit/Modal.h"

#include "ThemeFixture.h"

#include "UI/ViewNode.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using namespace ui;
using testing::themed;

// Renders the modal card and checks how it enters, how it can be closed and how its edge is drawn.
// A shared helper renders the modal and finds the card as the parent of its body text, so the
// tests rely on the body sitting directly inside the card. That helper shows the modal once it has
// settled; the state before the entrance is reached through a hosting view that is updated a
// single time. The theme's controls decide whether there is an entrance and which kind of edge is
// used.
struct Shown {
    Rendered tree;
    Node card;  // the element carrying the card's scale and opacity
};

// The defaults give a light modal with motion allowed and a close action that does nothing, so a
// test names only what it varies.
Shown showModal(const Appearance& theme, std::function<void()> close = [] {}, bool reduceMotion = false,
                ColorScheme scheme = ColorScheme::light) {
    EnvironmentValues values = themed(theme, scheme);
    values.accessibilityReduceMotion = reduceMotion;
    Rendered tree = render(VEXOModal("Rename", 400, std::move(close), [] { return Text("Body"); }), values);
    Node card = tree.find(byText("Body")).parent();
    return {tree, card};
}

TEST(Modal, BuiltInThemeShowsTheCardAtOnceAtFullSize) {
    Shown modal = showModal(Appearance::system());
    EXPECT_EQ(modal.card.scales().at(0).x, 1);
    EXPECT_DOUBLE_EQ(modal.card.opacity(), 1);
    // No transaction means that nothing was animated on the way to this state.
    EXPECT_EQ(modal.tree.tree().transaction, std::nullopt);
    auto title = modal.tree.find(byText("Rename"));
    EXPECT_EQ(title.font(), Font::system(16, FontWeight::semibold));
    EXPECT_EQ(modal.card.padding(), EdgeInsets::uniform(20));
    EXPECT_EQ(modal.card.frames().at(0).width, 400);
    auto fill = modal.card.backgrounds().at(0);
    EXPECT_EQ(fill.shape().shape, RoundedRectangle(24));
    EXPECT_EQ(fill.color(), Color::system(SystemColor::textBackground).resolve(ColorTraits{}));
}

// The same theme is looked at settled, before the entrance, and with motion reduced.
TEST(Modal, GrowsFromItsTopEdgeUnlessMotionIsReduced) {
    Appearance theme = Appearance::system();
    theme.controls.modalScaleFrom = 0.96;
    Shown grown = showModal(theme);
    // Already at full size, so the entrance shows only in the anchor and in the transaction that
    // led here.
    EXPECT_EQ(grown.card.scales().at(0).x, 1);
    EXPECT_EQ(grown.card.scales().at(0).anchor, UnitPoint::top());
    EXPECT_EQ(grown.tree.tree().transaction, Animation::easeOut(0.1));

    // Before it came on screen the card was at 96% and transparent.
    auto host = std::make_shared<HostingView>(VEXOModal("Rename", 400, [] {}, [] { return Text("Body"); }));
    // Has to come before the update, or the first evaluation would not see the theme's starting
    // scale.
    host->setBaseEnvironment(themed(theme));
    host->update();
    const Element* card = nullptr;
    // The kind is tested first because std::get throws when the content is not text.
    host->currentTree()->visit([&card](const Element& element) {
        if (element.kind() == NodeKind::text && std::get<TextContent>(element.node().content).text == "Body")
            card = element.parent();
    });
    ASSERT_TRUE(card);
    EXPECT_EQ(card->modifiersOf<mod::Scale>().at(0)->x, 0.96);
    EXPECT_EQ(card->modifiersOf<mod::Opacity>().at(0)->value, 0);
    // The full-size state is still to come: the host has asked for another evaluation, which
    // brings the card there.
    EXPECT_TRUE(host->needsUpdate());

    // The theme still asks for 0.96, but reduced motion wins and the card is simply there.
    Shown still = showModal(theme, [] {}, true);
    EXPECT_EQ(still.card.scales().at(0).x, 1);
    EXPECT_EQ(still.tree.tree().transaction, std::nullopt);
}

TEST(Modal, BackdropCloseButtonAndEscapeEachCloseOnce) {
    int closes = 0;
    Shown modal = showModal(Appearance::system(), [&closes] { ++closes; });
    // A tap inside the card must not reach the backdrop behind it.
    modal.tree.find(byText("Body")).tap();
    EXPECT_EQ(closes, 0);
    // The card's own shapes are rounded, so looking for a plain rectangle picks out the backdrop.
    // A count of exactly 1 also shows that no second shape closes the modal.
    for (const Node& shape : modal.tree.findAll(byKind(NodeKind::shape)))
        if (shape.shape().shape.kind == Shape::Kind::rectangle) shape.tap();
    EXPECT_EQ(closes, 1);
    auto close = modal.tree.find(byLabel("Close"));
    EXPECT_EQ(close.help(), "Close");
    close.tap();
    EXPECT_EQ(closes, 2);
    // The result says that the key was handled, and the count shows that it closed the modal.
    EXPECT_TRUE(modal.tree.key({KeyEquivalent::escape()}));
    EXPECT_EQ(closes, 3);
    auto backdrop = modal.tree.findAll(byKind(NodeKind::shape)).at(0);
    EXPECT_EQ(backdrop.color(), (RGBA{0, 0, 0, 0.18}));
}

TEST(Modal, EdgeIsALineAndDropShadowOrTheLayeredShadow) {
    Shown plain = showModal(Appearance::system());
    Node edged = plain.card;
    ASSERT_EQ(edged.overlays().size(), 1u);
    auto line = edged.overlays()[0];
    EXPECT_EQ(line.shape().paint, ShapeContent::Paint::strokeBorder);
    EXPECT_EQ(line.shape().lineWidth, 1);
    // The line uses the label colour but replaces its alpha with 0.08, so the expected value is
    // put together from the parts.
    RGBA text = Color::system(SystemColor::label).resolve(ColorTraits{});
    EXPECT_EQ(line.color(), (RGBA{text.red, text.green, text.blue, 0.08}));
    ASSERT_EQ(edged.shadows().size(), 1u);
    EXPECT_EQ(edged.shadows()[0].radius, 30);
    EXPECT_EQ(edged.shadows()[0].y, 10);

    Appearance darkOnly = Appearance::system();
    // Filled for the dark scheme only. Once the theme sets a layered shadow, it replaces the line
    // and the drop shadow in both schemes, so the light card is left without an edge.
    darkOnly.controls.modalShadow = LayeredShadow({}, {ShadowLayer{Color::black(), 0, 8, 24, 0}});
    Shown lightModal = showModal(darkOnly);
    EXPECT_TRUE(lightModal.card.shadows().empty());
    EXPECT_TRUE(lightModal.card.overlays().empty());
    EXPECT_EQ(lightModal.card.backgrounds().size(), 1u);  // the fill only: no shadow in the light
    Shown darkModal = showModal(darkOnly, [] {}, false, ColorScheme::dark);
    // The fill comes first and the layered shadow second.
    ASSERT_EQ(darkModal.card.backgrounds().size(), 2u);
    EXPECT_EQ(darkModal.card.backgrounds()[1].shape().paint, ShapeContent::Paint::outerShadow);
}

}  // namespace
}  // namespace vexo
