#pragma once

// Named places of the host's chrome that plug-ins may wrap or replace ("vexo.pane.header"), and
// what a view put there is told about its surroundings. Plain values, any thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/TabInfo.h"

#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo {

struct VEXO_EXPORT ViewPoint {
    std::string rawValue;

    ViewPoint() = default;
    explicit ViewPoint(std::string rawValue) : rawValue(std::move(rawValue)) {}

    const std::string& description() const { return rawValue; }

    static const ViewPoint windowBackdrop;  // "vexo.window.backdrop"
    static const ViewPoint stageEmpty;      // "vexo.stage.empty"
    static const ViewPoint newTab;          // "vexo.newtab"
    static const ViewPoint tabContent;      // "vexo.tab.content"
    static const ViewPoint tabStrip;        // "vexo.pane.tabStrip"
    static const ViewPoint paneHeader;      // "vexo.pane.header"
    static const ViewPoint sidebarHeader;   // "vexo.sidebar.header"
    static const ViewPoint sidebarEmpty;    // "vexo.sidebar.empty"
    static const ViewPoint toolbar;         // "vexo.window.toolbar"

    friend auto operator<=>(const ViewPoint&, const ViewPoint&) = default;
};

// What a view-point wrapper, replacement or style chrome is told; each field may be absent. The
// chrome models are the host's, shared by reference.
struct ViewPointContext {
    std::optional<TabInfo> tab;
    std::shared_ptr<PaneChrome> pane;
    std::shared_ptr<SidebarChrome> sidebar;
    std::shared_ptr<ToolbarChrome> toolbar;
};

}  // namespace vexo

template <>
struct std::hash<vexo::ViewPoint> {
    std::size_t operator()(const vexo::ViewPoint& point) const noexcept {
        return std::hash<std::string>()(point.rawValue);
    }
};
