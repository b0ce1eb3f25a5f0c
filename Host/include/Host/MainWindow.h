#pragma once

// The main window, identified "vexo.main": its content is the host's chrome (the toolbar in the
// published theme, or the selected style's own toolbar, and over it the dialog the front shows)
// above the selected tabs of the focused stage's panes. A tab's view is made when the tab is
// first shown (again when its plug-in built it anew), placed in the window, and the tab's context
// is then told it is placed, so its saved view state comes back. Views of tabs no longer shown
// are hidden; those of closed tabs go. Nothing draws the window on a screen yet: the host's web
// front will show it.
//
// Made through make() and held by the Host; main thread.

#include "Host/ContributionRegistry.h"
#include "Host/HostChrome.h"
#include "Host/Workspace.h"

#include "Kit/PluginView.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include "UI/NativeView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vexo::host {

class MainWindow : public std::enable_shared_from_this<MainWindow> {
    struct Key {};

public:
    static constexpr std::string_view identifier = "vexo.main";

    struct Services {
        std::shared_ptr<ContributionRegistry> registry;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<HostChrome> chrome;
    };

    static std::shared_ptr<MainWindow> make(rt::MainLoop& loop, Services services);
    MainWindow(Key, rt::MainLoop& loop, Services services);
    ~MainWindow();

    const std::shared_ptr<ui::NativeWindow>& window() const { return window_; }
    // The hosting view of the chrome (toolbar and dialogs).
    const std::shared_ptr<PluginHostingView>& chromeView() const { return chrome_; }
    // The view of a tab shown now; null when the tab is not shown.
    std::shared_ptr<ui::NativeView> tabView(const UUID& tab) const;

    // Brings the shown tabs in line with the workspace.
    void placeTabs();

private:
    struct Placed {
        std::shared_ptr<ui::NativeView> view;
        std::uint64_t typeSerial = 0;
    };

    void start();
    void placeOnce();

    rt::MainLoop& loop_;
    Services services_;
    std::shared_ptr<ui::NativeWindow> window_;
    std::shared_ptr<ui::NativeView> content_;
    std::shared_ptr<PluginHostingView> chrome_;
    std::map<UUID, Placed> placed_;
    std::vector<rt::Off> observations_;
    bool updateScheduled_ = false;
    bool placing_ = false;
    bool placeAgain_ = false;
};

}  // namespace vexo::host
