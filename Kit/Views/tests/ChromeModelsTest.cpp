// The pane, sidebar and toolbar chrome models, the window drag area and sidebar sections.

#include "Kit/Chrome.h"
#include "Kit/Sidebar.h"
#include "Kit/Toolbar.h"

#include "Testing/FakeHost.h"

#include "UI/HostingView.h"
#include "UI/SystemSettings.h"
#include "UI/Views.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexo {
namespace {

using namespace ui;

// Exercises the observable models behind panes, sidebars and toolbars by setting values and seeing
// which readers then want a redraw. A reader is a hosted view that is evaluated once to tie it to
// the values it reads; a later set marks it, and asking for its tree again clears the mark. Tabs
// are made from a seed, so equal seeds give equal ids even under different titles. The remaining
// cases drive the window drag area through shared preferences and register a sidebar section with
// a fake host.
PaneChrome::Tab tab(std::uint8_t seed, std::string title) {
    UUID id{};
    auto bytes = id.bytes();
    // Only the first byte depends on the seed, so tab(2, "B") and tab(2, "B twin") share an id
    // while tab(1, "A") has another.
    bytes[0] = seed;
    return PaneChrome::Tab{TabInfo{UUID(bytes), "chat.chat", std::move(title)}, "bubble.left"};
}

// Counts the evaluations of a view that reads what `read` reads.
std::shared_ptr<HostingView> watching(std::function<std::string()> read) {
    // The function runs inside Lazy, during evaluation of the view, which is what lets the host
    // learn which values it read.
    auto host = std::make_shared<HostingView>(Lazy([read] { return Text(read()); }));
    // This first evaluation makes the connection. Without it no value would have been read yet,
    // and a later set would have no reader to mark.
    host->tree();
    return host;
}

// Covers the four states of a selection: no tabs, tabs but nothing selected, an id that two tabs
// share, and an id that no tab has.
TEST(ChromeModels, PaneSelectedTabIsTheFirstWithTheSelectedId) {
    PaneChrome pane(UUID{}, {});
    EXPECT_FALSE(pane.selectedTab());
    auto a = tab(1, "A");
    auto b = tab(2, "B");
    auto twin = tab(2, "B twin");
    pane.tabs.set({a, b, twin});
    EXPECT_FALSE(pane.selectedTab());
    pane.selected.set(b.id());
    // The twin has the same id but comes later in the list, so the search has to stop at the first
    // match.
    EXPECT_EQ(pane.selectedTab(), b);
    pane.selected.set(tab(9, "").id());
    EXPECT_FALSE(pane.selectedTab());
    // The ids are equal here, so the difference in hash has to come from the title.
    EXPECT_NE(std::hash<PaneChrome::Tab>()(b), std::hash<PaneChrome::Tab>()(twin));
}

TEST(ChromeModels, PaneReadersRedrawOnlyOnRealChangesOfWhatTheyRead) {
    PaneChrome pane(UUID{}, {});
    // Both closures refer to the pane, which is declared first and so outlives the hosts that call
    // them.
    auto focusReader = watching([&pane] { return pane.isFocused.get() ? "focused" : "not"; });
    auto tabsReader = watching([&pane] { return std::to_string(pane.tabs.get().size()); });
    pane.tabs.set({tab(1, "A")});
    // The focus reader never read the tabs, so a new list leaves it alone.
    EXPECT_FALSE(focusReader->needsUpdate());
    EXPECT_TRUE(tabsReader->needsUpdate());
    // Evaluates again and clears the mark; otherwise the check after the equal list would still
    // see the earlier change.
    tabsReader->tree();
    pane.tabs.set({tab(1, "A")});  // an equal list
    pane.isFocused.set(false);
    EXPECT_FALSE(tabsReader->needsUpdate());
    EXPECT_FALSE(focusReader->needsUpdate());
    // The id is the same as before, so this shows that a new title alone counts as a change.
    pane.tabs.set({tab(1, "A renamed")});
    EXPECT_TRUE(tabsReader->needsUpdate());
    pane.isFocused.set(true);
    EXPECT_TRUE(focusReader->needsUpdate());
}

// Tells two ways in apart: set() changes the value and notifies, while select() passes the id to
// the function given at construction. Two calls of set() come before select(), yet only "notes"
// arrives there.
TEST(ChromeModels, SidebarSelectionNotifiesOnlyOnChange) {
    std::vector<std::string> asked;
    SidebarChrome sidebar(SidebarSide::right, [&asked](const std::string& id) { asked.push_back(id); });
    int notes = 0;
    Off off = sidebar.selected.onChange([&notes] { ++notes; });
    // Nothing is selected at the start, so this is no change and sends no note.
    sidebar.selected.set(std::nullopt);
    EXPECT_EQ(notes, 0);
    sidebar.selected.set(std::string("files"));
    sidebar.selected.set(std::string("files"));
    EXPECT_EQ(notes, 1);
    sidebar.select("notes");
    EXPECT_EQ(asked, (std::vector<std::string>{"notes"}));
    EXPECT_EQ(sidebar.side, SidebarSide::right);
    // Ends the subscription while the counter it writes to still exists.
    off();
}

TEST(ChromeModels, ToolbarStartsEmptyAndTellsReadersAsSpecified) {
    ToolbarChrome toolbar([](SidebarSide) {});
    EXPECT_TRUE(toolbar.items.peek().empty());
    EXPECT_TRUE(toolbar.pages.peek().empty());
    EXPECT_EQ(toolbar.currentPage.peek(), "vexo.stage");
    EXPECT_EQ(toolbar.title.peek(), "");
    EXPECT_FALSE(toolbar.leftSidebarCollapsed.peek());
    EXPECT_TRUE(toolbar.rightSidebarCollapsed.peek());
    EXPECT_FALSE(toolbar.isFullScreen.peek());
    EXPECT_EQ(toolbar.windowControlsWidth.peek(), 72);
    // Asks for the page that is already current; the call only has to return.
    toolbar.showPage("vexo.stage");

    auto titleReader = watching([&toolbar] { return toolbar.title.get(); });
    auto itemsReader = watching([&toolbar] { return std::to_string(toolbar.leadingItems().size()); });
    // Each of these three writes the value already held. The reader watches only the title, so the
    // check below speaks for the title.
    toolbar.title.set("");
    toolbar.windowControlsWidth.set(72);
    toolbar.pages.set({});
    EXPECT_FALSE(titleReader->needsUpdate());
    toolbar.items.set({});  // the same empty list still tells
    EXPECT_TRUE(itemsReader->needsUpdate());

    // B names no placement and is expected among the trailing items.
    toolbar.items.set({ToolbarChrome::Item("A", "A", ToolbarPlacement::leading, PluginView()),
                       ToolbarChrome::Item("B", "B", PluginView()),
                       ToolbarChrome::Item("C", "C", ToolbarPlacement::leading, PluginView())});
    auto leading = toolbar.leadingItems();
    auto trailing = toolbar.trailingItems();
    ASSERT_EQ(leading.size(), 2u);
    // Joining the ids checks the members and their order in one step.
    EXPECT_EQ(leading[0].id + leading[1].id, "AC");
    ASSERT_EQ(trailing.size(), 1u);
    EXPECT_EQ(trailing[0].id, "B");
}

TEST(ChromeModels, DragAreaFollowsTheTitleBarDoubleClickPreference) {
    auto& preferences = GlobalPreferences::shared();
    struct Case {
        const char* name;
        std::optional<std::string> action;
        std::optional<bool> miniaturize;
        int clicks;
        int miniaturized;
        int zoomed;
        int dragged;
    };
    // A stored action wins over the older flag: "Maximize" with the flag set still zooms. The flag
    // counts only when there is no action, and with neither the window zooms. Only a count of
    // exactly two is a double click, so one and three both start a drag.
    const Case cases[] = {
        {"none", "None", std::nullopt, 2, 0, 0, 0},
        {"minimize", "Minimize", std::nullopt, 2, 1, 0, 0},
        {"other value", "Maximize", true, 2, 0, 1, 0},
        {"neither", std::nullopt, std::nullopt, 2, 0, 1, 0},
        {"old flag", std::nullopt, true, 2, 1, 0, 0},
        {"single click", "None", std::nullopt, 1, 0, 0, 1},
        {"triple click", "Minimize", std::nullopt, 3, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences are shared by the whole process, so both are removed before each row.
        // Otherwise the "Minimize" of one row would still be there for "neither", which sets
        // nothing.
        preferences.remove("AppleActionOnDoubleClick");
        preferences.remove("AppleMiniaturizeOnDoubleClick");
        if (c.action) preferences.set("AppleActionOnDoubleClick", *c.action);
        if (c.miniaturize) preferences.set("AppleMiniaturizeOnDoubleClick", *c.miniaturize);
        // A new window for each row starts its three counters at zero.
        auto window = NativeWindow::make();
        auto view = std::make_shared<WindowDragView>();
        window->setContentView(view);
        EXPECT_FALSE(view->mouseDownCanMoveWindow());
        view->mouseDown({{10, 10}, c.clicks});
        EXPECT_EQ(window->miniaturizeCount(), c.miniaturized);
        EXPECT_EQ(window->zoomCount(), c.zoomed);
        EXPECT_EQ(window->dragCount(), c.dragged);
    }
    // Leaves no preference behind for tests that run later in the same process.
    preferences.remove("AppleActionOnDoubleClick");
    preferences.remove("AppleMiniaturizeOnDoubleClick");
    WindowDragView loose;
    loose.mouseDown({{0, 0}, 2});  // not in a window: nothing happens
}

TEST(ChromeModels, SidebarSectionsRegisterOnTheRightWithoutCallingTheirClosures) {
    testing::FakeHost::Fixture fixture;
    auto host = testing::FakeHost::make();
    auto scope = host->makeScope("notes");
    int states = 0, views = 0;
    sidebarSection(
        *scope, "notes", "Notes", 30,
        [&states] {
            ++states;
            return std::optional<SidebarSectionState>(SidebarSectionState{2, std::nullopt});
        },
        [&views] {
            ++views;
            return Text("body");
        });
    // The key is the scope's name and the section's id joined by a dot.
    const auto* registration = host->registration("notes.notes");
    ASSERT_TRUE(registration);
    const auto* panel = registration->contribution.as<Contribution::SidebarPanel>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->side, SidebarSide::right);
    EXPECT_EQ(panel->symbol, "");
    EXPECT_EQ(panel->title, "Notes");
    EXPECT_EQ(panel->order, 30);
    ASSERT_TRUE(panel->section);
    // Registering must not run either closure. The two calls below run one each, which brings the
    // sum to 2.
    EXPECT_EQ(states + views, 0);
    EXPECT_EQ(panel->section->state()->badge, 2);
    EXPECT_EQ(panel->section->content().kind(), NodeKind::text);
    EXPECT_EQ(states + views, 2);

    // Disposal withdraws what the scope registered, so the pointers taken above are not used past
    // this line.
    scope->dispose();
    EXPECT_FALSE(host->registration("notes.notes"));
    // A scope that has been disposed of accepts the call but registers nothing.
    sidebarSection(*scope, "late", "Late", 0, [] { return std::nullopt; }, [] { return View(); });
    EXPECT_FALSE(host->registration("notes.late"));
}

}  // namespace
}  // namespace vexo
