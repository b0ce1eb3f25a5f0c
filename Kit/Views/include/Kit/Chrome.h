#pragma once

// The models of the host's pane tab strips and sidebars, which plug-in chrome (view-point
// wrappers, replacements and style chrome) may draw. The host creates one model per pane and per
// sidebar, owns it for the life of that pane or sidebar and writes its observed fields; views read
// them, draw again when they change, and ask the host for changes only through the actions.
// Observed fields tell their readers only when a write changes them. Main thread.

#include "Kit/Export.h"
#include "Kit/PluginView.h"
#include "Kit/TabInfo.h"

#include "Runtime/Observable.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

class VEXO_EXPORT PaneChrome {
public:
    struct Tab {
        TabInfo info;
        std::string symbol;  // a symbol image name

        const UUID& id() const { return info.id; }
        const std::string& title() const { return info.title; }
        friend bool operator==(const Tab&, const Tab&) = default;
    };

    struct Actions {
        std::function<void(const UUID&)> select;
        std::function<void(const UUID&)> close;
        std::function<void()> newTab;
        std::function<void(const UUID&, std::int64_t index)> move;
        std::function<void(const UUID&)> showMenu;
        std::function<std::vector<PluginView>(const UUID&)> decorations;
    };

    PaneChrome(UUID id, Actions actions);

    const UUID id;
    rt::Observable<std::vector<Tab>> tabs;
    rt::Observable<std::optional<UUID>> selected;
    rt::Observable<bool> isFocused{false};
    const Actions actions;

    // The first tab whose id is `selected`. Reads `tabs`, and `selected` when there are tabs.
    std::optional<Tab> selectedTab() const;
};

class VEXO_EXPORT SidebarChrome {
public:
    struct Panel {
        std::string id;
        std::string title;
        std::string symbol;
        friend bool operator==(const Panel&, const Panel&) = default;
    };

    SidebarChrome(SidebarSide side, std::function<void(const std::string&)> select);

    const SidebarSide side;
    rt::Observable<std::vector<Panel>> panels;
    rt::Observable<std::optional<std::string>> selected;
    // Asks the host to show the panel with the given id.
    const std::function<void(const std::string&)> select;
};

}  // namespace vexo

template <>
struct std::hash<vexo::PaneChrome::Tab> {
    VEXO_EXPORT std::size_t operator()(const vexo::PaneChrome::Tab& tab) const noexcept;
};
template <>
struct std::hash<vexo::SidebarChrome::Panel> {
    VEXO_EXPORT std::size_t operator()(const vexo::SidebarChrome::Panel& panel) const noexcept;
};
