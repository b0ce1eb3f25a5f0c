// The chrome models the host creates and writes: the toolbar from the contributions, the pages
// and the focused tab; one pane model per pane with its tabs, selection and focus; the sidebars'
// panels; and the actions that ask the workspace.

#include "HostFixture.h"

#include "Kit/PluginScope.h"

namespace vexo::host {
namespace {

using testing::HostFixture;

// The tests register contributions through a PluginScope named decor, open tabs through the host's
// stages, and read the result from the chrome models. Control also runs the other way: calling a
// model's action changes the workspace, and the change shows in the models again. The models are
// read straight after each call without running the loop, so they must be up to date by the time
// the call returns.
class ChromeTest : public HostFixture {
protected:
    Host& host = startHost();
    // Members are initialised in the order they are declared, so host has to stay above scope,
    // which is made from it.
    std::shared_ptr<PluginScope> scope = PluginScope::make("decor", host.shared_from_this(), std::nullopt);

    void TearDown() override {
        // The scope is disposed of before the base teardown, so what it registered is withdrawn
        // first.
        scope->dispose();
        HostFixture::TearDown();
    }

    void tabTypes() {
        // The scope puts its own id in front of the type, so note is opened as decor.note, while
        // the title and symbol stay as given.
        for (const char* type : {"note", "sheet"})
            scope->tabType(type, type, std::string(type) + ".symbol", false, false,
                           [](std::shared_ptr<TabContext>) { return PluginView(); });
    }
    // Looks the pane up anew at each call; a reference kept from an earlier call stays with its
    // old pane when the focus moves.
    PaneChrome& focusedPane() { return *host.chrome().pane(host.stages()->focusedStage().focusedPane); }
};

TEST_F(ChromeTest, TheToolbarFollowsContributionsPagesAndTheFocusedTab) {
    ToolbarChrome& toolbar = host.chrome().toolbar();
    EXPECT_EQ(toolbar.title.peek(), "VEXO");
    scope->toolbarItem("late", "Late", ToolbarPlacement::leading, 20, PluginView());
    scope->toolbarItem("early", "Early", 10, PluginView());
    scope->page("board", "Board", "square.grid", 5, PluginView());
    scope->page("secret", "Secret", "lock", 1, PagePlacement::hidden, {}, PluginView());
    tabTypes();
    host.stages()->openTab("decor.note", std::nullopt, TabPlacement::focusedPane);

    std::vector<std::string> items;
    for (const auto& item : toolbar.items.peek()) items.push_back(item.id);
    // Sorted by order, 10 before 20, although late was registered first. Only late asked for the
    // leading place, so leadingItems holds it alone.
    EXPECT_EQ(items, (std::vector<std::string>{"decor.early", "decor.late"}));
    ASSERT_EQ(toolbar.leadingItems().size(), 1u);
    EXPECT_EQ(toolbar.leadingItems()[0].id, "decor.late");
    std::vector<std::string> pages;
    for (const auto& page : toolbar.pages.peek()) pages.push_back(page.id);
    // The hidden page is left out even though its order, 1, would put it before board.
    EXPECT_EQ(pages, (std::vector<std::string>{"vexo.stage", "decor.board"}));
    EXPECT_EQ(toolbar.title.peek(), "note");

    toolbar.showPage("decor.board");
    EXPECT_EQ(toolbar.currentPage.peek(), "decor.board");
    EXPECT_EQ(host.pageRail()->current(), "decor.board");
    toolbar.toggleSidebar(SidebarSide::right);
    // The right sidebar starts collapsed, so one toggle opens it.
    EXPECT_FALSE(toolbar.rightSidebarCollapsed.peek());
}

TEST_F(ChromeTest, PaneModelsFollowTheWorkspaceAndAskItThroughTheirActions) {
    tabTypes();
    host.stages()->openTab("decor.note", std::nullopt, TabPlacement::focusedPane);
    host.stages()->openTab("decor.sheet", std::nullopt, TabPlacement::focusedPane);
    PaneChrome& pane = focusedPane();
    ASSERT_EQ(pane.tabs.peek().size(), 2u);
    EXPECT_EQ(pane.tabs.peek()[0].symbol, "note.symbol");
    EXPECT_EQ(pane.selectedTab()->title(), "sheet");
    EXPECT_TRUE(pane.isFocused.peek());

    // The id is kept rather than the position, because the steps below reorder the tabs and close
    // one.
    UUID note = pane.tabs.peek()[0].id();
    pane.actions.select(note);
    EXPECT_EQ(pane.selected.peek(), note);
    // Position 5 is past the end of two tabs, so the tab lands last, at index 1.
    pane.actions.move(note, 5);
    EXPECT_EQ(pane.tabs.peek()[1].id(), note);
    pane.actions.showMenu(note);
    EXPECT_EQ(host.chrome().tabMenu.peek(), note);

    // Returning nullopt means no decoration for that tab: note gets one, and sheet, now at index
    // 0, gets none.
    scope->tabDecoration("dot", 0, [](const TabInfo& tab) -> std::optional<PluginView> {
        if (tab.type != "decor.note") return std::nullopt;
        return PluginView();
    });
    EXPECT_EQ(pane.actions.decorations(note).size(), 1u);
    EXPECT_TRUE(pane.actions.decorations(pane.tabs.peek()[0].id()).empty());

    pane.actions.close(note);
    ASSERT_EQ(pane.tabs.peek().size(), 1u);
    pane.actions.newTab();
    ASSERT_EQ(pane.tabs.peek().size(), 2u);
    // After the close only sheet is left, so the new tab comes second, and its type is the host's
    // own terminal.
    EXPECT_EQ(pane.tabs.peek()[1].info.type, "vexo.terminal");
    EXPECT_EQ(pane.tabs.peek()[1].symbol, "terminal");

    // A second pane takes the focus from the first.
    host.stages()->openTab("decor.note", std::nullopt, TabPlacement::splitRight);
    // The reference still names the first pane, which has lost the focus, while focusedPane now
    // finds the new one.
    EXPECT_FALSE(pane.isFocused.peek());
    EXPECT_TRUE(focusedPane().isFocused.peek());
}

TEST_F(ChromeTest, SidebarsShowTheirSidesPanels) {
    scope->sidebarPanel("files", SidebarSide::left, "Files", "folder", 2, PluginView());
    scope->sidebarPanel("outline", SidebarSide::left, "Outline", "list.bullet", 1, PluginView());
    scope->sidebarPanel("inspector", SidebarSide::right, "Inspector", "info", 0, PluginView());
    SidebarChrome& left = *host.chrome().sidebar(SidebarSide::left);
    std::vector<std::string> panels;
    for (const auto& panel : left.panels.peek()) panels.push_back(panel.id);
    // The host's own panels of threads and of the timeline come first.
    EXPECT_EQ(panels, (std::vector<std::string>{"vexo.threads", "vexo.timeline", "decor.outline", "decor.files"}));
    EXPECT_EQ(left.selected.peek(), "vexo.threads");  // the first panel shown stays shown
    left.select("decor.outline");
    EXPECT_EQ(left.selected.peek(), "decor.outline");
    // Selecting a panel that this side does not have is ignored, and the earlier selection stays.
    left.select("decor.inspector");  // not on this side
    EXPECT_EQ(left.selected.peek(), "decor.outline");
    EXPECT_EQ(host.chrome().sidebar(SidebarSide::right)->panels.peek().size(), 1u);
}

}  // namespace
}  // namespace vexo::host
