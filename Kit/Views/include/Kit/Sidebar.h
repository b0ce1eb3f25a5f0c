#pragma once

// Sections of the right sidebar that a plug-in adds: a titled header (count badge, action button)
// above the plug-in's content, registered through the plug-in's scope. The host draws the header
// from the `state` closure, which it calls whenever it draws, so the header follows what the
// closure reads. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/SidebarMetrics.h"
#include "Kit/SidebarSection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vexo {

// Registers a section with the id qualified by the scope, on the right side, with no symbol;
// neither `view` nor `state` is called now. Disposing the scope removes it; on a disposed scope
// nothing is registered.
VEXO_EXPORT void sidebarSection(PluginScope& scope, const std::string& id, std::string title, std::int64_t order,
                                std::function<std::optional<SidebarSectionState>()> state,
                                std::function<ui::View()> view);

}  // namespace vexo
