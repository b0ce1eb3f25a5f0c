// The wash plug-in as the host loads it and its model: the registrations, the tint it follows and
// logs, the style it stores, and what its appearance adjustment changes.

#include "Lacquer.h"
#include "WashModel.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Contributions.h"
#include "Kit/VEXOPlugin.h"
#include "Testing/FakeHost.h"
#include "TestSupport/BuildFolders.h"

#include "UI/SystemSettings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace lacquer {
namespace {

using vexo::ui::Color;
using vexo::ui::RGBA;

// Runs the plug-in against a fake host whose scope, storage, log, refresh counter and projects
// service the tests inspect directly. Apart from the test that loads the built library, the tests
// call activate() first, then drive the model through focus() or setStyle() and read the result at
// once, so the model has to react synchronously. Anything the model should find at start, such as
// a stored style, must be in the host before activate(). The appearance tests build a theme, let
// the model adjust it in place and resolve its colours under the three trait sets below.
const vexo::ColorTraits light{false, false};
const vexo::ColorTraits dark{true, false};
const vexo::ColorTraits contrast{true, true};

class WashModelTest : public ::testing::Test {
protected:
    WashModelTest() {
        host->projectsService = projects;
        // Two folders share blue, so that a test can move the focus without changing the tint.
        projects->tints = {{"/work/sky", vexo::ProjectTint::blue},
                           {"/work/sea", vexo::ProjectTint::blue},
                           {"/work/rose", vexo::ProjectTint::red}};
    }
    // The model holds its scope, and the fake host keeps every registration it was given.
    ~WashModelTest() override {
        // Disposal and clearing break the chain from host to registrations to model to scope,
        // which could otherwise outlive the test. Some tests have already disposed the scope, so a
        // second disposal has to do nothing harmful.
        scope->dispose();
        host->registrations.clear();
    }
    // Kept out of the constructor so that a test can fill the host's storage first.
    void activate() {
        plugin = std::make_shared<Lacquer>();
        plugin->activate(scope);
        model = plugin->model();
    }
    // Gives the logged tints in the order they were written and skips other events, so it shows
    // each change the model reported and not just the current tint.
    std::vector<std::string> tints() const {
        std::vector<std::string> lines;
        for (const auto& line : host->logLines)
            if (line.event == "tint") lines.push_back(line.message);
        return lines;
    }
    // The folder is set before the observers are told, since they read it during the call;
    // std::nullopt stands for no focused project.
    void focus(std::optional<std::string> folder) {
        projects->focusedFolder = std::move(folder);
        projects->changed();
    }

    vexo::testing::FakeHost::Fixture fixture;
    std::shared_ptr<vexo::testing::FakeHost> host = vexo::testing::FakeHost::make();
    std::shared_ptr<vexo::testing::FakeProjects> projects = std::make_shared<vexo::testing::FakeProjects>();
    // Initialised from host, so it must be declared after it. The name given here is the prefix of
    // the registration ids and the first half of the storage key.
    std::shared_ptr<vexo::PluginScope> scope = host->makeScope("wash");
    std::shared_ptr<Lacquer> plugin;
    std::shared_ptr<WashModel> model;
};

TEST_F(WashModelTest, TheLibraryRegistersTheBackdropTheAdjustmentAndThreePanes) {
    std::string path = (vexo::testing::outputFolder() / "libLacquer.so").string();
    // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, and not at some
    // later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays open: its code backs what it registered
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<vexo::PluginEntryFunction>(dlsym(library, std::string(vexo::PluginEntry::symbol).c_str()));
    ASSERT_NE(entry, nullptr);
    std::shared_ptr<vexo::PluginFactory> factory = vexo::PluginEntry::take(entry());
    EXPECT_EQ(factory->compiledVersion(), (vexo::Version{0, 33, 0}));
    // The plug-in is not kept in a variable, so the checks below depend on what the activation
    // left with the scope and the host.
    factory->makePlugin()->activate(scope);

    const auto* backdrop = host->registration("wash.backdrop");
    ASSERT_NE(backdrop, nullptr);
    // std::get throws if the contribution is of another kind, so this line also checks the kind.
    const auto& replacement = std::get<vexo::Contribution::ViewReplacement>(backdrop->contribution.payload);
    EXPECT_EQ(replacement.point, vexo::ViewPoint::windowBackdrop);
    EXPECT_EQ(replacement.priority, 0);
    const auto* tint = host->registration("wash.tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(std::get<vexo::Contribution::AppearanceAdjustment>(tint->contribution.payload).order, 0);
    const std::tuple<const char*, const char*, int> panes[] = {
        {"wash.window", "Window", 0}, {"wash.pattern", "Pattern", 1}, {"wash.cards", "Cards", 2}};
    for (const auto& [id, title, order] : panes) {
        const auto* registration = host->registration(id);
        ASSERT_NE(registration, nullptr) << id;
        const auto& pane = std::get<vexo::Contribution::SettingsPane>(registration->contribution.payload);
        EXPECT_EQ(pane.title, title);
        EXPECT_EQ(pane.order, order);
    }
    // One activation adds exactly one observer, and disposal has to take it away along with the
    // registrations.
    EXPECT_EQ(projects->observerCount(), 1u);
    scope->dispose();
    EXPECT_EQ(projects->observerCount(), 0u);
    EXPECT_EQ(host->registration("wash.backdrop"), nullptr);
}

TEST_F(WashModelTest, ActivationResolvesTheTintOnce) {
    activate();
    EXPECT_EQ(model->style(), WashStyle());
    EXPECT_EQ(tints(), std::vector<std::string>{"none"});
    EXPECT_EQ(model->revision(), 1);
    EXPECT_EQ(host->appearanceRefreshes, 1);
    // The fixture's own pointer still holds the model here; what is checked is that the plug-in
    // has let go of it.
    scope->dispose();
    EXPECT_EQ(plugin->model(), nullptr);
}

TEST_F(WashModelTest, FollowsTheFocusedProjectsTint) {
    activate();
    focus("/work/sky");
    EXPECT_EQ(model->tint(), vexo::ProjectTint::blue);
    EXPECT_EQ(model->revision(), 2);
    // Neither of the next two notifications changes the resolved tint, so neither may raise the
    // revision, log a line or refresh. The three counts thus stay in step: none is 1, blue is 2,
    // none again is 3.
    focus("/work/sea");  // the same tint
    projects->changed();  // a change elsewhere
    EXPECT_EQ(model->revision(), 2);
    focus(std::nullopt);
    EXPECT_EQ(model->tint(), std::nullopt);
    EXPECT_EQ(tints(), (std::vector<std::string>{"none", "blue", "none"}));
    EXPECT_EQ(model->revision(), 3);
    EXPECT_EQ(host->appearanceRefreshes, 3);
}

TEST_F(WashModelTest, StoresOnlyAChangedStyleAndRemovesTheDefaults) {
    host->storage[{"wash", "style"}] = vexo::encodeJSON(WashStyle{.pattern = WashStyle::Pattern::grain});
    activate();
    EXPECT_EQ(model->style().pattern, WashStyle::Pattern::grain);
    // Counted after activation, so that the checks below measure only what setStyle adds.
    const std::size_t stores = host->stores.size();
    const int refreshes = host->appearanceRefreshes;

    model->setStyle(model->style());
    EXPECT_EQ(host->stores.size(), stores);
    EXPECT_EQ(model->revision(), 1);
    EXPECT_EQ(host->appearanceRefreshes, refreshes);

    WashStyle hatch = model->style();
    hatch.pattern = WashStyle::Pattern::hatch;
    model->setStyle(hatch);
    ASSERT_EQ(host->stores.size(), stores + 1);
    EXPECT_EQ(vexo::decodeJSON<WashStyle>(*host->stores.back().data), hatch);
    EXPECT_EQ(model->revision(), 2);
    EXPECT_EQ(host->appearanceRefreshes, refreshes + 1);

    // The default style is stored as a removal: the last store carries no data and the key is
    // gone. A second model on the same scope then finds nothing and starts from the defaults.
    model->setStyle(WashStyle());
    ASSERT_EQ(host->stores.size(), stores + 2);
    EXPECT_FALSE(host->stores.back().data);
    EXPECT_FALSE(host->storage.contains({"wash", "style"}));
    EXPECT_EQ(WashModel(scope).style(), WashStyle());
}

TEST_F(WashModelTest, AnUnreadableStoredStyleGivesTheDefaults) {
    // The reach must be a number, so this text fails the whole decode. The model falls back to the
    // defaults but leaves the stored bytes where they are.
    const std::string text = R"({"reach":"far"})";
    host->storage[{"wash", "style"}] = vexo::Data(text.begin(), text.end());
    activate();
    EXPECT_EQ(model->style(), WashStyle());
    EXPECT_TRUE(host->storage.contains({"wash", "style"}));
}

TEST_F(WashModelTest, WashesInTheTintOrTheTextColour) {
    activate();
    const vexo::Appearance theme = vexo::Appearance::system();
    EXPECT_EQ(model->washColor(theme).resolve(dark), theme.colors.text.resolve(dark));
    focus("/work/rose");
    EXPECT_EQ(model->washColor(theme).resolve(dark), theme.palette.red.resolve(dark));
}

// Builds a theme whose colours tell the outcomes apart: the card is white while the stage is grey,
// so a mix shows which one it started from, and the pure green border shows whether it was kept or
// replaced.
vexo::Appearance themeWithStage(double alpha, std::optional<Color> sidebar) {
    vexo::Appearance theme = vexo::Appearance::system();
    theme.colors.stageBackground = Color::rgb(0.9, 0.9, 0.9, alpha);
    theme.colors.card = Color::rgb(1, 1, 1);
    theme.colors.stageBorder = Color::rgb(0, 1, 0);
    theme.colors.sidebarBackground = std::move(sidebar);
    return theme;
}

TEST_F(WashModelTest, LeavesAnOpaqueStageAlone) {
    activate();
    focus("/work/rose");
    // Even with a tint and a sidebar present, alpha 1 on the stage must leave the entire
    // appearance unchanged.
    vexo::Appearance opaque = themeWithStage(1, Color::rgb(0.5, 0.5, 0.5));
    vexo::Appearance adjusted = opaque;
    model->adjust(adjusted);
    EXPECT_EQ(adjusted, opaque);
}

TEST_F(WashModelTest, TintsATranslucentStageAndTheHeaders) {
    activate();
    focus("/work/rose");
    vexo::Appearance theme = themeWithStage(0.8, Color::rgb(0.5, 0.5, 0.5));
    model->adjust(theme);
    const RGBA red = theme.palette.red.resolve(dark);
    const RGBA stage = theme.colors.stageBackground.resolve(dark);
    // The expected stage starts from the white card, not the 0.9 grey stage, and moves 1% toward
    // the tint. Its alpha becomes 0.3 whatever translucency the theme had, here 0.8, and 1 under
    // increased contrast.
    const RGBA mixed = vexo::ui::blend(RGBA{1, 1, 1, 1}, red, 0.01);
    EXPECT_NEAR(stage.red, mixed.red, 1e-9);
    EXPECT_NEAR(stage.green, mixed.green, 1e-9);
    EXPECT_DOUBLE_EQ(stage.alpha, 0.3);
    EXPECT_DOUBLE_EQ(theme.colors.stageBackground.resolve(contrast).alpha, 1);
    EXPECT_EQ(theme.colors.stageBorder.resolve(dark), (RGBA{red.red, red.green, red.blue, 0.04}));
    EXPECT_EQ(theme.colors.paneHeaderBackground.resolve(light).alpha, 0.02);
    EXPECT_EQ(theme.colors.tabStripBackground.resolve(dark), (RGBA{red.red, red.green, red.blue, 0.02}));
    ASSERT_TRUE(theme.colors.sidebarBackground);
    // A sidebar colour that was present stays present but becomes fully transparent.
    EXPECT_EQ(theme.colors.sidebarBackground->resolve(dark).alpha, 0);
}

TEST_F(WashModelTest, KeepsTheBorderAtZeroTintAndAnAbsentSidebar) {
    activate();
    WashStyle style;
    // Zero means different things for the two: a zero border tint keeps the theme's own border,
    // while a zero header tint gives a header with alpha 0.
    style.borderTint = 0;
    style.headerTint = 0;
    model->setStyle(style);
    vexo::Appearance theme = themeWithStage(0.8, std::nullopt);
    model->adjust(theme);
    EXPECT_EQ(theme.colors.stageBorder, Color::rgb(0, 1, 0));
    EXPECT_FALSE(theme.colors.sidebarBackground);
    EXPECT_EQ(theme.colors.paneHeaderBackground.resolve(dark).alpha, 0);
}

TEST_F(WashModelTest, IncreasedContrastMakesATranslucentStageCountAsOpaque) {
    activate();
    vexo::ui::AccessibilityDisplay::shared().setIncreaseContrast(true);
    vexo::Appearance theme = vexo::Appearance::system();
    // The stage has alpha 0.3 normally and 1 under increased contrast, so the same theme is
    // translucent or opaque depending on the shared setting at the time of adjust().
    theme.colors.stageBackground = vexo::vexoColor([](const vexo::ColorTraits& traits) {
        return Color::rgb(0.1, 0.1, 0.1, traits.increasedContrast ? 1 : 0.3);
    });
    vexo::Appearance adjusted = theme;
    model->adjust(adjusted);
    // The setting is shared by the whole process, so it is put back before the checks. The second
    // adjust() also needs it off, to show that the same theme is then tinted.
    vexo::ui::AccessibilityDisplay::shared().setIncreaseContrast(false);
    EXPECT_EQ(adjusted, theme);
    model->adjust(adjusted);
    EXPECT_NE(adjusted, theme);
}

}  // namespace
}  // namespace lacquer
