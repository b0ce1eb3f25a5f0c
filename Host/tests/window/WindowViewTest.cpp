// The main window's views as a person meets them, read and used through the headless driver:
// what plug-ins contribute shows in the rail, toolbar, sidebars, status bar and menus; the command
// palette and the search find and run; an alert is answered and a panel browses folders from
// their sheet; a thread dragged from the threads panel onto a pane opens there.

#include "HostFixture.h"
#include "NestedViews.h"

#include "Window/WindowState.h"

#include "Kit/Notify.h"
#include "Kit/PluginScope.h"
#include "Kit/Threads.h"

#include "UI/Driver.h"
#include "UI/Services/Dialogs.h"

#include "TestSupport/GiveUp.h"

#include <fstream>

namespace vexo::host {
namespace {

using testing::findIn;
using testing::HostFixture;

// Runs a whole host with one plug-in loaded and reads its chrome view as a tree of nodes. A tap, a
// submit or a change of the overlay state queues work on the loop, and the next find() or shows()
// lets that work finish before it looks, so most steps need no wait of their own. Time moves when
// a test advances the loop. What is read off the main thread is awaited with comesToShow()
// instead. The dialogs and the inbox are shared by the process, so what a test leaves in them must
// be cleared.
class WindowViewTest : public HostFixture {
protected:
    void SetUp() override {
        addPlugins({"libFrontTestPlugin.so"});
        startHost().loadPlugins();
        loop.runUntilIdle();
    }
    void TearDown() override {
        // A sheet still pending after a failed test would otherwise show in the next one, as the
        // dialogs are shared. They are withdrawn while the host is still there.
        ui::Dialogs::shared().withdrawAllForTesting();
        HostFixture::TearDown();
    }

    std::shared_ptr<ui::HostingView> window() { return currentHost().mainWindow().chromeView(); }
    WindowState& state() { return currentHost().mainWindow().state(); }
    std::optional<ui::Node> find(const ui::Query& query) {
        // A change made just before this call is on screen once the loop is idle. Without this the
        // tree read could be the one from before a tap.
        loop.runUntilIdle();
        return findIn(window(), query);
    }
    bool shows(const std::string& text) { return find(ui::byText(text)).has_value(); }
    // For what is read off the main thread first.
    bool comesToShow(const std::string& text) {
        // An idle loop does not mean that another thread is done, so this runs the loop until the
        // text is there or kGiveUp has passed, and is false in the second case. It asks findIn
        // directly because the loop is already running here.
        return loop.runUntil([&] { return findIn(window(), ui::byText(text)).has_value(); }, vexo::testing::kGiveUp);
    }
};

TEST_F(WindowViewTest, WhatPlugInsContributeShowsWhereAPersonLooksForIt) {
    // Label and role are asked for together, so another node labelled "Board" does not satisfy the
    // check.
    EXPECT_TRUE(find(ui::byLabel("Board") && ui::byRole(ui::Role::tab)));    // the rail's page
    EXPECT_TRUE(shows("Front plug-in"));                                      // a toolbar item
    EXPECT_TRUE(shows("Ready"));                                              // a status item
    EXPECT_TRUE(find(ui::byText("Say Hello")));                               // the Edit menu
    EXPECT_TRUE(shows("Ctrl+Shift+H"));
    EXPECT_TRUE(shows("No threads yet. Threads of the agents' conversations appear here."));  // the host's own panel

    // The right sidebar's section: its count and action.
    EXPECT_FALSE(shows("Notes"));
    // The sidebar starts closed, as the check above shows, so one tap on the toggle opens it.
    find(ui::byLabel("Toggle Right Sidebar"))->tap();
    ASSERT_TRUE(shows("Notes"));
    // The section's count: "0" before a note is added, "1" after.
    EXPECT_TRUE(shows("0"));
    find(ui::byLabel("Add Note"))->tap();
    EXPECT_TRUE(shows("Note 1"));
    EXPECT_TRUE(shows("1"));
    find(ui::byText("Notes"))->tap();  // folds it
    EXPECT_FALSE(shows("Note 1"));

    find(ui::byLabel("Board") && ui::byRole(ui::Role::tab))->tap();
    EXPECT_TRUE(shows("Drop files here"));
}

TEST_F(WindowViewTest, ThePaletteFindsAndRunsACommand) {
    // The overlay is set in the state itself, so the test does not depend on a key or menu item
    // that opens the palette.
    state().overlay.set(WindowState::Overlay::commands);
    std::optional<ui::Node> field = find(ui::byKind(ui::NodeKind::textField));
    ASSERT_TRUE(field);
    field->type("hello");
    loop.runUntilIdle();
    std::optional<ui::Node> palette = find(ui::byLabel("Command Palette"));
    ASSERT_TRUE(palette);
    // The lookup stays inside the palette: "Say Hello" also stands in the Edit menu, so a search
    // of the whole window would pass even if the palette had found nothing.
    EXPECT_TRUE(palette->find(ui::byText("Say Hello")).exists());
    EXPECT_FALSE(palette->find(ui::byText("Search…")).exists());
    // Submitting without choosing a row runs the command found, and the overlay closes with it.
    find(ui::byKind(ui::NodeKind::textField))->submit();
    EXPECT_TRUE(shows("Hello 1"));
    EXPECT_EQ(state().overlay.peek(), WindowState::Overlay::none);
}

TEST_F(WindowViewTest, AnAlertIsAnsweredFromItsSheet) {
    state().overlay.set(WindowState::Overlay::commands);
    // The text finds the plug-in's command that raises the alert, and submitting runs it. The
    // palette is thus the way in, and the sheet is what is tested.
    find(ui::byKind(ui::NodeKind::textField))->type("draft");
    loop.runUntilIdle();
    find(ui::byKind(ui::NodeKind::textField))->submit();
    ASSERT_TRUE(shows("Keep the draft?"));
    EXPECT_TRUE(shows("It has not been sent."));
    find(ui::byText("Keep"))->tap();
    EXPECT_FALSE(shows("Keep the draft?"));
    // The plug-in shows the answer it got, so this proves that the choice reached the asker and
    // not just that the sheet went away.
    EXPECT_TRUE(shows("Answered Keep"));
}

TEST_F(WindowViewTest, APanelBrowsesFoldersAndHandsOverWhatWasChosen) {
    const std::filesystem::path root = temporary.path() / "files";
    std::filesystem::create_directories(root / "sub");
    std::ofstream(root / "a.txt") << "a";
    std::ofstream(root / "sub" / "b.txt") << "b";
    std::ofstream(root / "sub" / "c.png") << "c";
    // The action's group comes first and has a Name of its own. A reader that took the first Name=
    // line would show "New Window"; the right one is in the [Desktop Entry] group.
    std::ofstream(root / "viewer.desktop") << "[Desktop Action New]\nName=New Window\n[Desktop Entry]\nName=Picture Viewer\nExec=viewer %f\n";
    std::optional<std::vector<std::filesystem::path>> chosen;
    // The callback fills an optional, so a panel that has not answered (empty) differs from one
    // that answered with no paths.
    ui::Dialogs::shared().open(ui::OpenPanel{.allowedTypes = {"txt"}, .title = "Pick Notes", .directory = root},
                               [&](std::vector<std::filesystem::path> paths) { chosen = std::move(paths); });
    // Folders are read off the main thread, so the first name of each folder is awaited. The names
    // after it can be checked directly.
    ASSERT_TRUE(comesToShow("a.txt"));
    EXPECT_TRUE(shows("Pick Notes")) << "the sheet's title is the panel's";
    EXPECT_TRUE(shows("Picture Viewer")) << "an application is shown by its name";
    EXPECT_FALSE(shows("viewer.desktop"));
    find(ui::byText("sub"))->tap();
    ASSERT_TRUE(comesToShow("b.txt"));
    EXPECT_FALSE(shows("a.txt"));
    // The tap must choose nothing. If it counted, "c.png" would be among the paths compared below.
    find(ui::byText("c.png"))->tap();  // not a type the panel takes
    find(ui::byText("b.txt"))->tap();
    find(ui::byLabel("Open") && ui::byRole(ui::Role::button))->tap();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, std::vector<std::filesystem::path>{root / "sub" / "b.txt"});
    EXPECT_FALSE(shows("b.txt"));
}

TEST_F(WindowViewTest, AThreadDraggedOntoAPaneOpensThere) {
    currentHost().threads()->publish({ThreadSummary{"5f0c2a9e-1111-4222-8333-944445555666", "claude", "Faster builds",
                                                    std::string("/work/app"), {}, std::nullopt, std::nullopt}},
                                     "strands");
    std::optional<ui::Node> row = find(ui::byText("Faster builds"));
    ASSERT_TRUE(row);
    // The row gives the same pasteboard item that the pane is then handed, so both ends of the
    // drag must agree on its form. drop() tells whether the pane took it.
    std::optional<ui::PasteboardItem> dragged = row->drag();
    ASSERT_TRUE(dragged);
    std::optional<ui::Node> pane = find(ui::byLabel("Pane"));
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->drop({*dragged}));
    loop.runUntilIdle();
    std::optional<TabInfo> tab = currentHost().stages()->focusedTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->type, "vexo.session");
    // The tab type alone would not tell which thread opened; the id shows that it travelled with
    // the drag.
    EXPECT_TRUE(currentHost().stages()->isThreadOpen("5f0c2a9e-1111-4222-8333-944445555666"));
}

TEST_F(WindowViewTest, TheSearchAsksTheProvidersOnceTypingPauses) {
    state().overlay.set(WindowState::Overlay::search);
    find(ui::byKind(ui::NodeKind::textField))->type("an");
    loop.runUntilIdle();
    // Running until idle does not move the clock, so the pause after typing has not passed and no
    // provider's result may show yet.
    EXPECT_FALSE(shows("banana"));
    loop.advance(std::chrono::milliseconds(250));
    EXPECT_TRUE(shows("banana"));
    EXPECT_TRUE(shows("Fruit"));
    // "banana" contains "an" and "cherry" does not, so the typed text reached the provider.
    EXPECT_FALSE(shows("cherry"));
}

TEST_F(WindowViewTest, TheSettingsListThePanesAndShowTheChosenOne) {
    state().overlay.set(WindowState::Overlay::settings);
    ASSERT_TRUE(shows("General"));
    EXPECT_TRUE(shows("Claude Code program"));
    find(ui::byText("Front"))->tap();
    EXPECT_TRUE(shows("Front settings"));
    // The row seen under General must go, which shows that the chosen pane takes its place and is
    // not added below it.
    EXPECT_FALSE(shows("Claude Code program"));
}

// What a timeline provider told: how often it was asked, and how often its entry was opened.
struct Told {
    int asked = 0, opened = 0;
};

// The arguments are parameters of a plain function because a coroutine keeps its parameters in its
// own frame, while a lambda's captures go with the lambda. The entry's open action keeps the
// pointer too, so the Told must outlive the entries made here.
rt::Task<std::vector<TimelineEntry>> landedCommit(Told* told, Date now) {
    ++told->asked;
    TimelineEntry landed;
    landed.id = "c1";
    landed.date = now - std::chrono::hours(2);
    landed.title = "Add a mul function";
    landed.detail = "calc · main";
    landed.symbol = "arrow.triangle.merge";
    landed.open = [told] { ++told->opened; };
    co_return std::vector<TimelineEntry>{landed};
}

TEST_F(WindowViewTest, TheTimelinePanelListsWhatTheProvidersTellAndOpensIt) {
    auto scope = PluginScope::make("log", currentHost().shared_from_this(), std::nullopt);
    Told told;
    // The time comes from the loop's clock, so the entry is exactly two hours old whenever the
    // test runs. The date passed in is not used.
    scope->timelineProvider("commits", [this, &told](Date) { return landedCommit(&told, loop.clock().wallNow()); });
    find(ui::byLabel("Timeline") && ui::byRole(ui::Role::tab))->tap();
    ASSERT_TRUE(find(ui::byLabel("Refresh Timeline")));  // the panel shows, and asks
    ASSERT_TRUE(shows("Add a mul function"));
    EXPECT_EQ(told.asked, 1);
    // The entry's detail and its age are joined into one line: "calc · main", then "2 hours ago".
    EXPECT_TRUE(shows("calc · main · 2 hours ago"));
    find(ui::byLabel("Add a mul function") && ui::byRole(ui::Role::button))->tap();
    EXPECT_EQ(told.opened, 1);
    find(ui::byLabel("Refresh Timeline"))->tap();
    loop.runUntilIdle();
    EXPECT_EQ(told.asked, 2);
    // The provider writes through a pointer to a local, so its scope ends before that local does.
    scope->dispose();
}

TEST_F(WindowViewTest, ATabsMenuAskedForThroughItsPaneHangsFromTheTabUntilAnItemIsChosen) {
    auto scope = PluginScope::make("decor", currentHost().shared_from_this(), std::nullopt);
    // Two types with empty views are enough, since the order of the tabs is what matters here.
    for (const char* type : {"note", "sheet"})
        scope->tabType(type, type, "doc", false, false, [](std::shared_ptr<TabContext>) { return PluginView(); });
    currentHost().stages()->openTab("decor.note", std::nullopt, TabPlacement::focusedPane);
    currentHost().stages()->openTab("decor.sheet", std::nullopt, TabPlacement::focusedPane);
    loop.runUntilIdle();
    PaneChrome& pane = *currentHost().chrome().pane(currentHost().stages()->focusedStage().focusedPane);
    // The tab opened last stands last: index 1 of two. That is why Move Right is disabled below
    // and Move Left takes it to index 0.
    const UUID sheet = pane.tabs.peek()[1].id();
    EXPECT_FALSE(find(ui::byLabel("Tab Menu")));
    pane.actions.showMenu(sheet);
    std::optional<ui::Node> menu = find(ui::byLabel("Tab Menu"));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->find(ui::byLabel("Move Right") && ui::byRole(ui::Role::button)).isEnabled());
    menu->find(ui::byLabel("Move Left") && ui::byRole(ui::Role::button)).tap();
    loop.runUntilIdle();
    EXPECT_EQ(pane.tabs.peek()[0].id(), sheet);
    // Choosing an item must clear the state that holds the menu as well as take the menu off the
    // screen.
    EXPECT_EQ(currentHost().chrome().tabMenu.peek(), std::nullopt);
    EXPECT_FALSE(find(ui::byLabel("Tab Menu")));
    scope->dispose();
}

TEST_F(WindowViewTest, APlugInAsksForItsSettingsAndTheyOpenOnItsPane) {
    currentHost().showSettings("fronttestplugin");
    EXPECT_EQ(state().overlay.peek(), WindowState::Overlay::settings);
    EXPECT_TRUE(shows("Front settings"));
    // The General pane's row is absent, so the settings opened directly on the plug-in's pane.
    EXPECT_FALSE(shows("Claude Code program"));
}

// A beep reaches no one who reads the window in a browser: a refusal and a notification show over
// the window, the newer in place of the older, until their time is up or they are clicked away.
TEST_F(WindowViewTest, RefusalsAndNotificationsShowOverTheWindowForAWhile) {
    std::shared_ptr<PluginScope> scope = PluginScope::make("rooms", currentHost().shared_from_this(), std::nullopt);
    scope->refuse("Sign in to copy a room link.");
    ASSERT_TRUE(shows("Sign in to copy a room link."));
    EXPECT_EQ(log("sound.beep").size(), 1u);
    EXPECT_EQ(log("notice.show").size(), 1u);
    // One second short of the notice's time, so it must still be there.
    loop.advance(MainWindow::noticeTime - std::chrono::seconds(1));
    EXPECT_TRUE(shows("Sign in to copy a room link."));

    scope->notify("signIn", "Sign in to publish", "Approve the code in your browser, then publish again.");
    ASSERT_TRUE(comesToShow("Sign in to publish"));
    EXPECT_TRUE(shows("Approve the code in your browser, then publish again."));
    EXPECT_FALSE(shows("Sign in to copy a room link.")) << "the newer notice takes the place";
    // This second completes the first notice's time: noticeTime - 1 s + 1 s. If its timer were
    // still in force, it would take the newer notice down here.
    loop.advance(std::chrono::seconds(1));
    EXPECT_TRUE(shows("Sign in to publish")) << "the older notice's time does not end the newer";
    loop.advance(MainWindow::noticeTime);
    EXPECT_FALSE(shows("Sign in to publish"));

    scope->refuse("Open a room to copy its link.");
    find(ui::byText("Open a room to copy its link."))->tap();
    EXPECT_FALSE(shows("Open a room to copy its link.")) << "a click puts it away";
    scope->dispose();
    // The inbox is shared by the process, so the notification sent above would otherwise still be
    // there for later tests.
    Inbox::shared()->clear();
}

}  // namespace
}  // namespace vexo::host
