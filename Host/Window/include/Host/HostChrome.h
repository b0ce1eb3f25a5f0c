#pragma once

// The chrome models of the host's window, created by the host and written as its workspace, its
// pages and the plug-ins' contributions change: the toolbar (`ToolbarChrome`: the toolbar items,
// the rail's pages with the stage first, the page shown, the focused tab's title, the sidebars'
// collapse), one `PaneChrome` per pane (its tabs with their types' symbols, the selected tab, the
// focus) and a `SidebarChrome` per side (the panels registered for it, the one shown). Their
// actions ask the workspace and the pages; a tab's context menu is asked for through `tabMenu`,
// which the window shows.
//
// Made through make() and held by the Host; main thread.

#include "Host/ContributionRegistry.h"
#include "Host/Pages.h"
#include "Host/Workspace.h"

#include "Kit/Chrome.h"
#include "Kit/Toolbar.h"
#include "Runtime/Observable.h"
#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vexo::host {

class HostChrome : public std::enable_shared_from_this<HostChrome> {
    struct Key {};

public:
    struct Services {
        std::shared_ptr<ContributionRegistry> registry;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<Pages> pages;
        // Opens a plain terminal tab in the focused pane.
        std::function<void()> newTerminal;
    };

    static std::shared_ptr<HostChrome> make(Services services);
    HostChrome(Key, Services services);
    ~HostChrome();

    ToolbarChrome& toolbar() { return *toolbar_; }
    const std::shared_ptr<ToolbarChrome>& sharedToolbar() const { return toolbar_; }
    // The model of the pane with the id; null when there is none.
    std::shared_ptr<PaneChrome> pane(const UUID& id) const;
    const std::shared_ptr<SidebarChrome>& sidebar(SidebarSide side) const;
    // The tab whose context menu is asked for; nothing when none is.
    rt::Observable<std::optional<UUID>> tabMenu;

    // Writes every model from the current workspace, pages and contributions.
    void update();

private:
    void start();
    std::shared_ptr<PaneChrome> makePane(const UUID& id);
    std::string symbolFor(const std::string& tabType) const;

    Services services_;
    std::shared_ptr<ToolbarChrome> toolbar_;
    std::map<UUID, std::shared_ptr<PaneChrome>> panes_;
    std::shared_ptr<SidebarChrome> left_;
    std::shared_ptr<SidebarChrome> right_;
    std::vector<rt::Off> observations_;
    std::vector<std::uint64_t> itemSerials_;
};

}  // namespace vexo::host
