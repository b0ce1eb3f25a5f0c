// The theme the host publishes: the style the settings select reaches a view a plug-in built and
// the window's chrome without a restart, adjustments apply after the style, a failing adjustment
// is left out, and a plug-in asking for a refresh gets the theme built again.

#include "HostFixture.h"

#include "Kit/AppearanceCenter.h"

#include "UI/Driver.h"

namespace vexo::host {
namespace {

using testing::HostFixture;


ui::RGBA drawn(const std::string& hex) { return ui::Color::hex(hex).resolve(ColorTraits{}); }

class AppearanceTest : public HostFixture {
protected:
    Host& start() {
        addPlugins({"libPainterTestPlugin.so"});
        Host& host = startHost();
        host.loadPlugins();
        host.stages()->openTab("paintertestplugin.swatch", std::nullopt, TabPlacement::focusedPane);
        loop.runUntilIdle();
        return host;
    }

    // The text colour of the plug-in's tab view and of the window title in the chrome.
    ui::RGBA tabColour() {
        Host& host = currentHost();
        auto view = std::dynamic_pointer_cast<ui::HostingView>(host.mainWindow().tabView(host.stages()->focusedTab()->id));
        if (!view) return {};
        return ui::Rendered(view).find(ui::byText("swatch")).color();
    }
    ui::RGBA chromeColour() {
        return ui::Rendered(currentHost().mainWindow().chromeView()).find(ui::byText("Swatch")).color();
    }
    void set(const std::string& plugin, const std::string& key, std::optional<SettingValue> value) {
        currentHost().setSetting(plugin, key, std::move(value));
        loop.runUntilIdle();
    }
};

TEST_F(AppearanceTest, TheSelectedStyleReachesAPluginsViewAndTheChromeWithoutARestart) {
    start();
    const ui::RGBA system = Appearance::system().colors.text.resolve(ColorTraits{});
    EXPECT_EQ(tabColour(), system);
    EXPECT_EQ(chromeColour(), system);
    EXPECT_EQ(AppearanceCenter::shared().styleID(), std::nullopt);

    set("vexo", "vexo.style", SettingValue::string("paintertestplugin.night"));
    EXPECT_EQ(AppearanceCenter::shared().styleID(), "paintertestplugin.night");
    EXPECT_EQ(tabColour(), drawn("#e6cc1a"));
    EXPECT_EQ(chromeColour(), drawn("#e6cc1a"));

    // A style no plug-in registers: the system theme.
    set("vexo", "vexo.style", SettingValue::string("paintertestplugin.dawn"));
    EXPECT_EQ(tabColour(), system);
    EXPECT_EQ(AppearanceCenter::shared().styleID(), std::nullopt);
}

TEST_F(AppearanceTest, AnAdjustmentAppliesAfterTheStyleAndAFailingOneIsLeftOut) {
    start();
    set("vexo", "vexo.style", SettingValue::string("paintertestplugin.night"));
    set("paintertestplugin", "louder", SettingValue::boolean(true));
    EXPECT_EQ(tabColour(), drawn("#ff00ff"));
    EXPECT_EQ(chromeColour(), drawn("#ff00ff"));

    set("paintertestplugin", "break", SettingValue::boolean(true));
    EXPECT_EQ(tabColour(), drawn("#ff00ff"));  // what the broken one changed before it threw is not kept
    EXPECT_FALSE(log("appearance.adjustment.failed").empty());
}

TEST_F(AppearanceTest, APluginAskingForARefreshGetsTheThemeBuiltAgain) {
    start();
    set("vexo", "vexo.style", SettingValue::string("paintertestplugin.night"));
    set("paintertestplugin", "nightText", SettingValue::string("#336699"));
    EXPECT_EQ(tabColour(), drawn("#336699"));
    EXPECT_EQ(chromeColour(), drawn("#336699"));
}

}  // namespace
}  // namespace vexo::host
