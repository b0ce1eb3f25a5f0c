#pragma once

// The views of the main window, drawn by the host from its chrome models, its services and the
// contributions: the window itself (WindowView) and its parts. Each reads what it shows, so it is
// drawn again when that changes. Main thread.

#include "Window/WindowState.h"

#include "Kit/ViewPoint.h"

#include "UI/Scrolling.h"
#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::host {

// The whole window: the menu bar and the toolbar above the rail of pages, the left sidebar, the
// stage or the page shown, and the right sidebar; the status bar below; and over them the dialog,
// the command palette, the search, the inbox or the settings.
struct WindowView {
    WindowServices services;
    ui::View body() const;
};

// The application's menus (File, Edit, View, Go, Pane, Window, Help): the host's items and the
// commands that name each menu, with their key bindings.
struct MenuBarView {
    WindowServices services;
    ui::View body() const;
};

// The rail of pages down the left edge, the page shown marked.
struct RailView {
    WindowServices services;
    ui::View body() const;
};

// The focused stage: its panes side by side (or one above the other), each with its strip of tabs
// above the selected tab's view; a pane without tabs shows the empty stage.
struct StageView {
    WindowServices services;
    ui::View body() const;
};

// One pane's strip of tabs: each tab with its symbol, title, decorations and close button, a
// context menu, and the hover card plug-ins give for it; a button for a new tab at the end.
struct TabStripView {
    WindowServices services;
    std::shared_ptr<PaneChrome> pane;
    ui::State<std::optional<UUID>> hovered;
    // The strip's width as the window lays it out (0 until it is known): the tabs share it.
    ui::State<double> width;
    // Where the tabs that do not fit are scrolled: the selected one in sight.
    ui::State<ui::ScrollPosition> scroll{ui::ScrollPosition{}};
    ui::View body() const;
};

// The current page's view (with the page's own sidebar beside it, when it has one).
struct PageView {
    WindowServices services;
    std::string page;
    ui::View body() const;
};

// The left sidebar: a switcher of its panels' symbols above the panel shown.
struct LeftSidebarView {
    WindowServices services;
    ui::View body() const;
};

// The right sidebar: the sections plug-ins add, in order, each under a header with its title,
// count, action and a fold; then the panel of the right side that is shown.
struct RightSidebarView {
    WindowServices services;
    ui::View body() const;
};

// The status bar: the leading status items, then the trailing ones.
struct StatusBarView {
    WindowServices services;
    ui::View body() const;
};

// What the window tells the person in passing, over its top edge (nothing when there is nothing).
struct NoticeView {
    WindowServices services;
    ui::View body() const;
};

// What lies over the window: the pending dialog first, else the overlay the person opened.
struct OverlayView {
    WindowServices services;
    ui::View body() const;
};

// The command palette: the commands matching what is typed, with their key bindings; Return runs
// the chosen one, the arrow keys move the choice.
struct CommandPaletteView {
    WindowServices services;
    ui::State<std::string> query;
    ui::State<int> chosen{0};
    ui::View body() const;
};

// The search across the search providers: a group per provider that found something.
struct SearchView {
    WindowServices services;
    ui::State<std::string> query;
    ui::View body() const;
};

// The inbox: the notifications, newest first.
struct InboxView {
    WindowServices services;
    ui::View body() const;
};

// The settings: the panes plug-ins add (and the application's own) in a list beside the one shown.
struct SettingsView {
    WindowServices services;
    ui::View body() const;
};

// The application's own settings pane: the style, and the Claude Code program agents run.
struct GeneralSettingsView {
    WindowServices services;
    ui::View body() const;
};

// The application's account settings: the address of the code-hosting service's API that
// publishing, runs and rooms reach (checked before it is kept), and how to sign in there.
struct AccountSettingsView {
    static constexpr const char* addressSetting = "vexo.forgely.api";

    WindowServices services;
    // What the person typed and has not saved yet (none: the field shows the kept address), and
    // why the last save was refused.
    ui::State<std::optional<std::string>> draft;
    ui::State<std::string> problem;

    explicit AccountSettingsView(WindowServices services) : services(std::move(services)) {}
    ui::View body() const;
    // Keeps the typed address when it is one, clears it when the field is empty, else says why not.
    void save() const;
    // Why a text is no address of the service (empty: it is one).
    static std::string addressProblem(std::string_view text);
};

// The pending alert or panel as a modal sheet over the window. A panel browses this computer's
// folders: it lists the folder it is in, goes into a folder or up, and confirms the chosen entry
// or the name typed.
struct DialogSheet {
    ui::View body() const;
};

// The shared thread list as a panel: each thread opens on a tap and can be dragged onto a pane.
struct ThreadsPanel {
    WindowServices services;
    ui::View body() const;
};

}  // namespace vexo::host
