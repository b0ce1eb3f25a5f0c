// The Dense style: the plug-in's one registration, its blended window colours, translucent stage,
// contrast inks and the tokens it leaves at the kit's defaults.

#include "DenseStyle.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Contributions.h"
#include "Kit/VEXOPlugin.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace snugfit {
namespace {

using vexo::ColorTraits;
using vexo::ui::Color;
using vexo::ui::RGBA;

// Order of the flags: isDark, then increasedContrast.
const ColorTraits light{false, false}, lightContrast{false, true}, dark{true, false}, darkContrast{true, true};

// The traits passed to resolve do not matter for a fixed hex colour, so the light ones serve for
// dark expectations too.
RGBA hex(const char* text) { return vexo::vexoHex(text, 1).resolve(light); }

// Loads the built plug-in and drives it from entry point to activation, so the exported symbol,
// the kit version and the registration are checked together.
TEST(DenseStyle, TheLibraryRegistersTheDenseStyleAlone) {
    vexo::testing::FakeHost::Fixture fixture;
    auto host = vexo::testing::FakeHost::make();
    auto scope = host->makeScope("snugfit");
    std::string path = (vexo::testing::outputFolder() / "libSnugfit.so").string();
    // Resolves undefined functions at load time, and keeps the library's symbols from answering
    // lookups made by other libraries.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    ASSERT_NE(library, nullptr) << dlerror();
    // The temporary string supplies a null-terminated name for dlsym and lives until the call has
    // returned.
    auto entry = reinterpret_cast<vexo::PluginEntryFunction>(dlsym(library, std::string(vexo::PluginEntry::symbol).c_str()));
    ASSERT_NE(entry, nullptr);
    std::shared_ptr<vexo::PluginFactory> factory = vexo::PluginEntry::take(entry());
    // Pinned exactly; a new kit version means editing this line.
    EXPECT_EQ(factory->compiledVersion(), (vexo::Version{0, 33, 0}));
    factory->makePlugin()->activate(scope);
    ASSERT_EQ(host->active().size(), 1u);
    const auto* registration = host->registration("snugfit.dense");
    ASSERT_NE(registration, nullptr);
    const auto& style = std::get<vexo::Contribution::Style>(registration->contribution.payload);
    EXPECT_EQ(style.title, "Dense");
    EXPECT_TRUE(style.chrome.empty());
    // Runs the registered function from inside the library, showing that the stored pointer works
    // and builds the Dense metrics.
    EXPECT_EQ(style.appearance().metrics.tabHeight, 20);
}

TEST(DenseStyle, BlendsItsWindowColours) {
    const vexo::Appearance a = denseAppearance();
    // Expected values are computed with the kit's own blend function from the source hexes, so the
    // test checks which colours and fractions are used, not the blending arithmetic.
    const RGBA darkWindow = vexo::ui::blend(hex("#0b0e14"), RGBA{0, 0, 0, 1}, 0.1);
    const RGBA lightWindow = vexo::ui::blend(hex("#f8f9fa"), hex("#5c6166"), 0.03);
    EXPECT_EQ(a.colors.windowBackground.resolve(dark), darkWindow);
    EXPECT_EQ(a.colors.windowBackground.resolve(light), lightWindow);
    // The sidebar background is optional and is dereferenced next, so an empty one must end the
    // test here.
    ASSERT_TRUE(a.colors.sidebarBackground);
    EXPECT_EQ(a.colors.sidebarBackground->resolve(dark), darkWindow);
    EXPECT_EQ(a.colors.surface.resolve(dark), vexo::ui::blend(hex("#0b0e14"), hex("#bfbdb6"), 0.06));
    // Light surfaces equal the light window because both are the background moved 3% toward the
    // foreground.
    EXPECT_EQ(a.colors.surface.resolve(light), lightWindow);
}

TEST(DenseStyle, ItsStageIsTranslucentUnlessContrastIsIncreased) {
    const vexo::Appearance a = denseAppearance();
    RGBA stage = a.colors.stageBackground.resolve(dark);
    RGBA tint = vexo::ui::blend(hex("#0b0e14"), hex("#bfbdb6"), 0.01);
    EXPECT_DOUBLE_EQ(stage.alpha, 0.3);
    // The red channel matches the opaque tint, which shows that the 0.3 is carried in alpha and
    // not mixed into the colour.
    EXPECT_DOUBLE_EQ(stage.red, tint.red);
    EXPECT_DOUBLE_EQ(a.colors.stageBackground.resolve(light).alpha, 0.3);
    EXPECT_DOUBLE_EQ(a.colors.stageBackground.resolve(darkContrast).alpha, 1);
}

// Covers both halves of an ink: secondaryText goes from 0.6 to 0.8 and separator from 0.1 to 0.4.
TEST(DenseStyle, InksRiseToTheirContrastAmounts) {
    const vexo::Appearance a = denseAppearance();
    const RGBA fg = hex("#5c6166");
    EXPECT_EQ(a.colors.secondaryText.resolve(light), (RGBA{fg.red, fg.green, fg.blue, 0.6}));
    EXPECT_DOUBLE_EQ(a.colors.secondaryText.resolve(lightContrast).alpha, 0.8);
    EXPECT_DOUBLE_EQ(a.colors.separator.resolve(dark).alpha, 0.1);
    EXPECT_DOUBLE_EQ(a.colors.separator.resolve(darkContrast).alpha, 0.4);
    // Confirms that the same ink switches to the dark foreground in dark appearances, since the
    // checks above look at alpha alone there.
    EXPECT_EQ(a.colors.separator.resolve(dark).red, hex("#bfbdb6").red);
}

TEST(DenseStyle, FollowsTheSystemAccentAndKeepsTheKitsDefaults) {
    const vexo::Appearance a = denseAppearance();
    const Color accent = Color::system(vexo::ui::SystemColor::controlAccent);
    // Compares the colours themselves and not resolved values, so the test does not depend on the
    // accent set on the machine.
    EXPECT_EQ(a.colors.accent, accent);
    EXPECT_EQ(a.colors.focusIndicator, accent);
    // Fails if the style starts setting any thread token, which makes the reliance on the kit's
    // defaults deliberate.
    EXPECT_EQ(a.thread, vexo::ThreadAppearance());
    EXPECT_EQ(a.controls, vexo::ControlAppearance());
    EXPECT_EQ(a.spacing, vexo::Spacing::regular());
    // Clear, but present: the optional must hold a value, and that value has alpha 0.
    ASSERT_TRUE(a.colors.stageEmptyBackground);
    EXPECT_EQ(a.colors.stageEmptyBackground->resolve(dark).alpha, 0);
    EXPECT_FALSE(a.shell.wrapsRegions);
    EXPECT_EQ(a.shell.cardInset, 0);
    EXPECT_EQ(a.shell.cardRadius, 0);
    EXPECT_EQ(a.shell.cardShadowOpacity, 0);
    EXPECT_TRUE(a.shell.allowsBackdrop);
    EXPECT_EQ(a.shell.pageSidebar, vexo::PageSidebarMetrics::dense());
    EXPECT_EQ(a.shell.sidebarSection, vexo::SidebarSectionMetrics::dense());
    // The system appearance is the reference for tokens that denseAppearance() leaves alone, here
    // the primary fill and the colour drawn on it.
    const vexo::Appearance plain = vexo::Appearance::system();
    EXPECT_EQ(a.colors.primaryFill, plain.colors.primaryFill);
    EXPECT_EQ(a.colors.onPrimary, plain.colors.onPrimary);
}

TEST(DenseStyle, BuildsEqualAppearancesEachTime) {
    vexo::testing::FakeHost::Fixture fixture;
    // Depends on the inks and the stage tint being made once and reused by the second build.
    EXPECT_EQ(denseAppearance(), denseAppearance());
}

}  // namespace
}  // namespace snugfit
