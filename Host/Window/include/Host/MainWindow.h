#pragma once

// The main window, identified "vexo.main": its content is the host's window view (menus, toolbar,
// rail, sidebars, the focused stage's panes with their tab strips or the page shown, the status
// bar, and over them the dialog and the overlays; Window/WindowViews.h). Each pane's tabs live in
// a view of the pane that the window view places: a tab's view is made when the tab is first
// shown (again when its plug-in built it anew), put in its pane's view, and the tab's context is
// then told it is placed, so its saved view state comes back. Views of tabs no longer shown are
// hidden; those of closed tabs go. The window is open from the start (ui::WindowList), and the
// host's web front shows it.
//
// Made through make() and held by the Host; main thread.

#include "Host/ContributionRegistry.h"
#include "Host/HostChrome.h"
#include "Host/HostSearch.h"
#include "Host/Pages.h"
#include "Host/Workspace.h"

#include "Kit/PluginView.h"
#include "Kit/SettingValue.h"
#include "Kit/Threads.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include "UI/NativeView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <memory>
#include <vector>

namespace vexo::host {

class WindowState;
struct WindowServices;

class MainWindow : public std::enable_shared_from_this<MainWindow> {
    struct Key {};

public:
    static constexpr std::string_view identifier = "vexo.main";
    // The window's title while the toolbar names nothing.
    static constexpr std::string_view appTitle = "VEXO";

    struct Services {
        std::shared_ptr<ContributionRegistry> registry;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<HostChrome> chrome;
        std::shared_ptr<Pages> pages;
        std::shared_ptr<ThreadsAccess> threads;
        std::function<rt::Task<std::vector<SearchGroup>>(std::string query)> search;
        std::function<rt::Task<std::vector<TimelineLine>>(Date since)> timeline;
        std::function<std::optional<SettingValue>(const std::string& key)> setting;
        std::function<void(const std::string& key, std::optional<SettingValue> value)> setSetting;
        std::function<rt::Off(std::function<void(const std::string& key)>)> observeSettings;
        std::function<void(const std::string& event, const std::string& message)> log;
    };

    static std::shared_ptr<MainWindow> make(rt::MainLoop& loop, Services services);
    MainWindow(Key, rt::MainLoop& loop, Services services);
    ~MainWindow();

    const std::shared_ptr<ui::NativeWindow>& window() const { return window_; }
    // The hosting view of the window view.
    const std::shared_ptr<PluginHostingView>& chromeView() const { return chrome_; }
    // What the window's views draw from and the window's presentation state.
    const WindowServices& windowServices() const { return *windowServices_; }
    WindowState& state() { return *state_; }
    // The view of a tab shown now; null when the tab is not shown.
    std::shared_ptr<ui::NativeView> tabView(const UUID& tab) const;
    // The view that holds the tabs of the pane (made on first use).
    std::shared_ptr<ui::NativeView> paneView(const UUID& pane);

    // Brings the shown tabs in line with the workspace.
    void placeTabs();

    // How long a notice stays unless the person dismisses it.
    static constexpr rt::Clock::Duration noticeTime = std::chrono::seconds(5);
    // Shows the text over the window for `noticeTime`; a newer notice takes its place.
    void showNotice(std::string text);

private:
    struct Placed {
        std::shared_ptr<ui::NativeView> view;
        std::uint64_t typeSerial = 0;
    };

    void start();
    void placeOnce();
    // The view of a tab that has just come on the focused pane takes the keyboard, once it is in
    // the window: its first view that takes it (a terminal, a text view).
    void focusPlaced();

    rt::MainLoop& loop_;
    Services services_;
    std::shared_ptr<WindowState> state_;
    std::unique_ptr<WindowServices> windowServices_;
    std::shared_ptr<ui::NativeWindow> window_;
    std::shared_ptr<ui::NativeView> content_;
    std::shared_ptr<PluginHostingView> chrome_;
    std::map<UUID, Placed> placed_;
    std::map<UUID, std::shared_ptr<ui::NativeView>> paneViews_;
    std::weak_ptr<ui::NativeView> focusDue_;
    std::vector<rt::Off> observations_;
    rt::Off noticeTimer_;
    bool updateScheduled_ = false;
    bool placing_ = false;
    bool placeAgain_ = false;
};

}  // namespace vexo::host
