#pragma once

// The identity of a host tab, what an opener makes for a URL, and where tabs, threads, toolbar
// items, status items and sidebars are placed. Plain values, any thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// One open host tab: its identity, its tab type id ("chat.chat") and its current title.
struct TabInfo {
    UUID id;
    std::string type;
    std::string title;

    friend bool operator==(const TabInfo&, const TabInfo&) = default;
};

// The tab an opener makes for a URL: a tab type id and the state handed to the new tab.
struct OpenedTab {
    std::string type;
    std::optional<Data> state;
};

// Where a new tab opens.
enum class TabPlacement { focusedPane, splitRight, splitDown };
// Where a thread opens.
enum class ThreadPlacement { automatic, focusedPane, splitRight };
// Which toolbar group an item joins.
enum class ToolbarPlacement { leading, trailing };

// Which window sidebar.
enum class SidebarSide { left, right };
VEXO_EXPORT std::string_view toString(SidebarSide side);
template <>
VEXO_EXPORT std::optional<SidebarSide> fromString<SidebarSide>(std::string_view text);
VEXO_EXPORT base::Json toJSON(SidebarSide side);
VEXO_EXPORT void fromJSON(const base::Json& json, SidebarSide& out);

// Which side of the status bar.
enum class StatusAlignment { leading, trailing };
VEXO_EXPORT std::string_view toString(StatusAlignment alignment);
template <>
VEXO_EXPORT std::optional<StatusAlignment> fromString<StatusAlignment>(std::string_view text);
VEXO_EXPORT base::Json toJSON(StatusAlignment alignment);
VEXO_EXPORT void fromJSON(const base::Json& json, StatusAlignment& out);

}  // namespace vexo

template <>
struct std::hash<vexo::TabInfo> {
    VEXO_EXPORT std::size_t operator()(const vexo::TabInfo& tab) const noexcept;
};
