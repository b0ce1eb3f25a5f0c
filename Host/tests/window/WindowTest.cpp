// The main window and the host's own tab type: tabs' views are placed in the window and their
// contexts told, so a scroll position kept in the view state comes back after a restart; plain
// terminal tabs have a terminal while they are open; and the host has no language models.

#include "HostFixture.h"

#include "Kit/PluginScope.h"

#include "UI/Driver.h"

namespace vexo::host {
namespace {

using testing::HostFixture;

class WindowTest : public HostFixture {
protected:
    std::shared_ptr<PluginScope> scope;

    void TearDown() override {
        if (scope) scope->dispose();
        HostFixture::TearDown();
    }

    // The view of the focused tab, as the window shows it (an empty view when it shows none).
    ui::Rendered shownTab(Host& host) {
        auto view = std::dynamic_pointer_cast<ui::HostingView>(host.mainWindow().tabView(host.stages()->focusedTab()->id));
        return ui::Rendered(view ? view : std::make_shared<ui::HostingView>(ui::View()));
    }
};

// The plug-in's "page" tab scrolls through 50 rows and keeps its position under "scroll".
TEST_F(WindowTest, TheMainWindowPlacesTabsAndTheirScrollPositionComesBack) {
    addPlugins({"libPainterTestPlugin.so"});
    Host& first = startHost();
    EXPECT_EQ(first.mainWindow().window()->identifier, "vexo.main");
    first.loadPlugins();
    first.stages()->openTab("paintertestplugin.page", std::nullopt, TabPlacement::focusedPane);
    loop.runUntilIdle();
    ui::Rendered page = shownTab(first);
    EXPECT_TRUE(page.find(ui::byText("row 0")).scroll({0, 120}));
    EXPECT_EQ(page.find(ui::byText("row 0")).scrollOffset(), (ui::Point{0, 120}));
    loop.runUntilIdle();
    stopHost();

    Host& second = startHost();
    EXPECT_EQ(shownTab(second).find(ui::byText("row 0")).exists(), false);  // its plug-in is not loaded yet
    second.loadPlugins();
    loop.runUntilIdle();
    EXPECT_EQ(shownTab(second).find(ui::byText("row 0")).scrollOffset(), (ui::Point{0, 120}));
}

TEST_F(WindowTest, APlainTerminalTabHasATerminalWhileItIsOpen) {
    Host& host = startHost();
    host.stages()->openTab("vexo.terminal", TerminalTabs::state(temporary.path().string()), TabPlacement::focusedPane);
    loop.runUntilIdle();
    std::optional<TabInfo> tab = host.stages()->focusedTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->type, "vexo.terminal");
    std::shared_ptr<TerminalBackend> terminal = host.terminalTabs().terminal(tab->id);
    ASSERT_TRUE(terminal);
    host.stages()->closeTab(tab->id);
    EXPECT_FALSE(host.terminalTabs().terminal(tab->id));
}

TEST_F(WindowTest, NoLanguageModelCanBeReached) {
    Host& host = startHost();
    scope = PluginScope::make("asker", host.shared_from_this(), std::nullopt);
    std::shared_ptr<ModelsAccess> models = scope->models();
    EXPECT_EQ(models->cached(ModelTier::fast, "Summarise", "text"), std::nullopt);
    try {
        rt::runToCompletionForTesting(loop, models->text(ModelTier::quality, "Summarise", "text", 100));
        ADD_FAILURE() << "a model answered";
    } catch (const ModelError& error) {
        EXPECT_EQ(error, ModelError::unavailable());
        EXPECT_STREQ(error.what(), "No model is available.");
    }
}

}  // namespace
}  // namespace vexo::host
