// The Modern style: the plug-in's one registration and the tokens whose values depend on the
// drawing appearance and on increased contrast.

#include "ModernStyle.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Contributions.h"
#include "Kit/VEXOPlugin.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace sleek {
namespace {

using vexo::ColorTraits;
using vexo::ui::Color;
using vexo::ui::RGBA;

// The first flag is isDark and the second increasedContrast.
const ColorTraits light{false, false}, lightContrast{false, true}, dark{true, false}, darkContrast{true, true};

// A plain hex colour does not depend on the traits, so resolving it with the light ones gives a
// value that can be compared under any of them.
RGBA hex(const char* text, double alpha = 1) { return vexo::vexoHex(text, alpha).resolve(light); }

// Goes through the built library as a host would: load it, find the entry point, take the factory,
// make the plug-in, activate it, then read back what the host recorded.
TEST(ModernStyle, TheLibraryRegistersTheModernStyleAlone) {
    vexo::testing::FakeHost::Fixture fixture;
    auto host = vexo::testing::FakeHost::make();
    // The scope's name becomes the prefix of the registered id, which is why the lookup below asks
    // for "sleek.modern".
    auto scope = host->makeScope("sleek");
    std::string path = (vexo::testing::outputFolder() / "libSleek.so").string();
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a
    // later call. RTLD_LOCAL keeps the exported vexo_plugin_create, a name the Dense plug-in also
    // uses, out of global lookup.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<vexo::PluginEntryFunction>(dlsym(library, std::string(vexo::PluginEntry::symbol).c_str()));
    ASSERT_NE(entry, nullptr);
    // The entry point returns a bare void pointer, and take() turns it back into a shared factory.
    std::shared_ptr<vexo::PluginFactory> factory = vexo::PluginEntry::take(entry());
    // An exact match, so this line must change along with the kit's version.
    EXPECT_EQ(factory->compiledVersion(), (vexo::Version{0, 33, 0}));
    factory->makePlugin()->activate(scope);
    ASSERT_EQ(host->active().size(), 1u);
    const auto* registration = host->registration("sleek.modern");
    ASSERT_NE(registration, nullptr);
    // std::get throws if the payload holds another kind of contribution, which fails the test.
    const auto& style = std::get<vexo::Contribution::Style>(registration->contribution.payload);
    EXPECT_EQ(style.title, "Modern");
    EXPECT_TRUE(style.chrome.empty());
    // Calls the function pointer that activate() registered, so modernAppearance() runs inside the
    // loaded library.
    EXPECT_EQ(style.appearance().metrics.toolbarHeight, 44);
}

TEST(ModernStyle, InkRisesWithIncreasedContrastUpToFullText) {
    const vexo::Appearance a = modernAppearance();
    const RGBA lightText = hex("#1c1b17"), darkText = hex("#ecebe5");
    struct Case {
        Color color;
        ColorTraits traits;
        RGBA expected;
    };
    // The expected alphas follow ink(): 0.45 × 2.5 = 1.125 is capped at 1, 0.09 × 2.5 is 0.225,
    // and without increased contrast the amount is unchanged.
    const Case cases[] = {
        {a.colors.tertiaryText, light, {lightText.red, lightText.green, lightText.blue, 0.45}},
        {a.colors.tertiaryText, lightContrast, {lightText.red, lightText.green, lightText.blue, 1}},
        {*a.shell.titleBarSymbol, darkContrast, {darkText.red, darkText.green, darkText.blue, 1}},
        {a.colors.separator, dark, {darkText.red, darkText.green, darkText.blue, 0.09}},
        {a.colors.divider, darkContrast, {darkText.red, darkText.green, darkText.blue, 0.225}},
    };
    for (const Case& c : cases) {
        RGBA got = c.color.resolve(c.traits);
        // Channels are compared exactly because ink() changes nothing but alpha; the alpha below
        // may come from a product, so it gets the few-ulp tolerance of EXPECT_DOUBLE_EQ.
        EXPECT_EQ(got.red, c.expected.red);
        EXPECT_DOUBLE_EQ(got.alpha, c.expected.alpha);
    }
}

TEST(ModernStyle, RowBordersDependOnLightAndContrast) {
    // Copied out because the temporary appearance is gone at the end of this statement.
    const Color border = modernAppearance().controls.row.border;
    EXPECT_DOUBLE_EQ(border.resolve(light).alpha, 0.11);
    EXPECT_DOUBLE_EQ(border.resolve(lightContrast).alpha, 0.3);
    EXPECT_DOUBLE_EQ(border.resolve(dark).alpha, 0.2);
    EXPECT_DOUBLE_EQ(border.resolve(darkContrast).alpha, 0.2);
    EXPECT_EQ(border.resolve(dark).red, 0);
}

TEST(ModernStyle, KeepsItsFixedTokens) {
    const vexo::Appearance a = modernAppearance();
    EXPECT_EQ(a.colors.onPrimary.resolve(light), hex("#f7fee7"));
    EXPECT_EQ(a.colors.onPrimary.resolve(dark), hex("#f7fee7"));
    EXPECT_EQ(a.colors.primaryFill.resolve(light), hex("#517c3b"));
    EXPECT_EQ(a.colors.primaryFill.resolve(dark), hex("#5d8847"));
    EXPECT_FALSE(a.colors.stageEmptyBackground);
    EXPECT_EQ(a.metrics.paneHeaderHeight, 0);
    EXPECT_EQ(a.metrics.stageGutter, 0);
    EXPECT_EQ(a.metrics.focusIndicatorThickness, 0);
    EXPECT_FALSE(a.shell.allowsBackdrop);
    EXPECT_EQ(a.shell.displayTitle, vexo::FontSpec::serif(30, vexo::FontSpec::Weight::regular));
    // ASSERT rather than EXPECT, since the next check dereferences the optional.
    ASSERT_TRUE(a.shell.dither);
    EXPECT_EQ(a.shell.dither->band, 148);
    EXPECT_EQ(a.thread.rowSpacing, 18);
    EXPECT_FALSE(a.thread.composerFill);
    EXPECT_EQ(a.controls.modalScaleFrom, 0.98);
    EXPECT_EQ(a.controls.row.selectedText->resolve(light), hex("#32670c"));
    EXPECT_EQ(a.controls.primaryShadow.dark.size(), 3u);
    EXPECT_EQ(a.controls.cardShadow.dark.size(), 1u);
}

TEST(ModernStyle, ItsStageIsOpaqueSoNoWashShowsThrough) {
    const vexo::Appearance a = modernAppearance();
    for (ColorTraits traits : {light, dark, darkContrast}) EXPECT_EQ(a.colors.stageBackground.resolve(traits).alpha, 1);
}

TEST(ModernStyle, BuildsEqualAppearancesEachTime) {
    vexo::testing::FakeHost::Fixture fixture;
    // Holds because ink() and rowBorder() hand back the colours made for the first build.
    EXPECT_EQ(modernAppearance(), modernAppearance());
}

}  // namespace
}  // namespace sleek
