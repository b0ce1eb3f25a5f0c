// Publishing the theme: the centre's notifications, handlers, the environment value and its root.

#include "Kit/AppearanceCenter.h"

#include "Kit/PluginScope.h"

#include "Testing/FakeHost.h"
#include "ThemeFixture.h"

#include "UI/Driver.h"
#include "UI/HostingView.h"
#include "UI/SystemSettings.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexo {
namespace {

// Publishes themes through the one shared centre and checks who hears them: views whose bodies
// read it, handlers from `observe`, plug-in scopes, and views under a `withVEXOAppearance` root.
// The centre outlives a test, so the fixture puts back normal contrast, the system theme and no
// style both before and after each one. The last test needs no centre and resolves the colour
// constructors in light and dark.
class AppearanceCenterTest : public ::testing::Test {
protected:
    // The shared centre as a fresh process has it, whatever tests before left in it.
    AppearanceCenterTest() { reset(); }
    ~AppearanceCenterTest() override { reset(); }
    // Contrast goes first, because a change of it makes the centre publish again; the `apply`
    // after it then settles the theme and the style.
    static void reset() {
        ui::AccessibilityDisplay::shared().setIncreaseContrast(false);
        AppearanceCenter::shared().apply(Appearance::system(), std::nullopt);
    }

    static Appearance tinted(ui::Color accent) {
        Appearance theme = Appearance::system();
        theme.colors.accent = std::move(accent);
        return theme;
    }

    AppearanceCenter& center = AppearanceCenter::shared();
};

// Applying the same theme twice still marks readers of `current()`, while readers of `styleID()`
// are marked by the step from none to "sleek" but not by "sleek" to "sleek".
TEST_F(AppearanceCenterTest, CurrentReadersHearEveryApplyStyleReadersOnlyChanges) {
    auto readsCurrent = std::make_shared<ui::HostingView>(ui::Lazy([this] {
        return ui::Text(center.current().colors.accent.describe());
    }));
    auto readsStyle = std::make_shared<ui::HostingView>(ui::Lazy([this] {
        return ui::Text(center.styleID().value_or("none"));
    }));
    // Building a tree runs its body, and that read is what ties the view to the centre.
    readsCurrent->tree();
    readsStyle->tree();

    center.apply(Appearance::system(), std::string("sleek"));
    EXPECT_TRUE(readsCurrent->needsUpdate());
    EXPECT_TRUE(readsStyle->needsUpdate());
    // Both trees are built again so that neither has an update pending; otherwise the flag left
    // from the first `apply` would hide what the second one does.
    readsCurrent->tree();
    readsStyle->tree();

    center.apply(Appearance::system(), std::string("sleek"));
    EXPECT_TRUE(readsCurrent->needsUpdate());
    EXPECT_FALSE(readsStyle->needsUpdate());
    EXPECT_EQ(center.styleID(), std::optional<std::string>("sleek"));
}

TEST_F(AppearanceCenterTest, HandlersRunOncePerApplyUntilCancelled) {
    std::vector<std::string> calls;
    Off first = center.observe([&calls](const Appearance& theme) { calls.push_back("first " + theme.colors.accent.describe()); });
    Off second;
    // This handler runs on both of the next two applies, so `first` is cancelled twice and has to
    // bear it.
    second = center.observe([&](const Appearance&) {
        calls.push_back("second");
        // Cancelling another handler during the calls does not change who is called this time.
        first();
    });
    EXPECT_TRUE(calls.empty());  // not called at registration

    center.apply(tinted(ui::Color::hex("#ff0000")), std::nullopt);
    // Only the count is checked, so the test does not fix the order in which the handlers run.
    EXPECT_EQ(calls.size(), 2u);
    calls.clear();
    center.apply(Appearance::system(), std::nullopt);
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    second();
    second();
    calls.clear();
    center.apply(Appearance::system(), std::nullopt);
    EXPECT_TRUE(calls.empty());
}

// Registering on a scope that is already disposed must be harmless and must never call the
// handler.
TEST_F(AppearanceCenterTest, ScopesStopHearingWhenDisposedOrAlreadyDisposed) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto live = host->makeScope("live");
    auto gone = host->makeScope("gone");
    gone->dispose();
    int heardLive = 0, heardGone = 0;
    onAppearanceChange(*live, [&heardLive](const Appearance&) { ++heardLive; });
    onAppearanceChange(*gone, [&heardGone](const Appearance&) { ++heardGone; });
    center.apply(Appearance::system(), std::string("a"));
    EXPECT_EQ(heardLive, 1);
    EXPECT_EQ(heardGone, 0);
    // Addresses are compared: a scope gets the centre's own theme, not a copy of it.
    EXPECT_EQ(&appearance(*live), &center.current());
    live->dispose();
    center.apply(Appearance::system(), std::string("b"));
    EXPECT_EQ(heardLive, 1);
}

TEST_F(AppearanceCenterTest, AccessibilityChangesPublishTheSameThemeAgain) {
    std::vector<std::optional<std::string>> styles;
    Off off = center.observe([&](const Appearance& theme) {
        EXPECT_EQ(theme, Appearance::system());
        styles.push_back(center.styleID());
    });
    ui::AccessibilityDisplay::shared().setIncreaseContrast(true);
    EXPECT_EQ(styles, (std::vector<std::optional<std::string>>{std::nullopt}));
    // The fixture's destructor publishes once more after this body has returned, when a handler
    // still registered would write to a `styles` that no longer exists.
    off();
}

TEST_F(AppearanceCenterTest, ViewsReadTheThemeFromTheirRootOrTheDefault) {
    auto accentOf = [] { return ui::Lazy([] { return ui::Text(ui::env()[vexoAppearance].colors.accent.describe()); }); };
    auto bare = ui::render(accentOf());
    EXPECT_TRUE(bare.find(ui::byText("controlAccentColor")).exists());

    auto rooted = ui::render(withVEXOAppearance(accentOf()));
    // Applied after the tree was rendered, so the text found next shows that the root follows
    // later themes. The root also hands the accent down as the tint.
    center.apply(tinted(ui::Color::hex("#00ff00")), std::string("green"));
    auto text = rooted.find(ui::byKind(ui::NodeKind::text));
    EXPECT_EQ(text.text(), ui::Color::hex("#00ff00").describe());
    ASSERT_TRUE(text.environment().tint.has_value());
    EXPECT_EQ(*text.environment().tint, ui::Color::hex("#00ff00"));
}

// The computed colour picks per appearance, and a system colour it returns is itself resolved in
// that appearance.
TEST_F(AppearanceCenterTest, ColourConstructorsFollowTheirRules) {
    ui::Color computed = vexoColor([](const ColorTraits& traits) {
        return traits.isDark ? ui::Color::system(ui::SystemColor::label) : ui::Color::white(0.5);
    });
    EXPECT_EQ(testing::dark(computed), testing::dark(ui::Color::system(ui::SystemColor::label)));
    EXPECT_EQ(testing::light(computed), (ui::RGBA{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(testing::dark(vexoOpacity(ui::Color::system(ui::SystemColor::label), 0.3)), (ui::RGBA{1, 1, 1, 0.3}));
    ui::Color pair = vexoLightDark(ui::Color::white(1), ui::Color::white(0));
    // High-contrast dark counts as dark, so the pair gives its second colour, black.
    ui::NativeAppearance highDark(ui::NativeAppearance::Name::accessibilityHighContrastDarkAqua);
    EXPECT_EQ(pair.resolve(highDark, false), (ui::RGBA{0, 0, 0, 1}));
    // A leading plus is accepted: ff is 255 and gives 1, 80 is 128 and gives 128/255, 00 gives 0.
    // A negative number comes out black, and the opacity is the second argument in both cases.
    EXPECT_EQ(testing::light(vexoHex("+ff8000", 0.5)), (ui::RGBA{1, 128 / 255.0, 0, 0.5}));
    EXPECT_EQ(testing::light(vexoHex("-1", 0.5)), (ui::RGBA{0, 0, 0, 0.5}));
}

}  // namespace
}  // namespace vexo
