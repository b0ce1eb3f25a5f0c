#pragma once

// What the host needs to draw a section of the right sidebar that a plug-in contributes: its
// header's state and action and its content. Rides in Contribution::SidebarPanel. Main thread.

#include "Kit/Forward.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vexo {

// The header's action.
struct SidebarSectionAction {
    std::string title;
    std::string symbol;  // a symbol image name, for example "plus"
    std::function<void()> perform;
};

// What the header shows at a moment.
struct SidebarSectionState {
    std::optional<std::int64_t> badge;  // a count beside the title
    std::optional<SidebarSectionAction> action;
};

struct SidebarSection {
    // Called by the host to draw the header, so the header follows what it reads.
    std::function<std::optional<SidebarSectionState>()> state;
    // Builds the section's body as type-erased declarative content.
    std::function<ui::View()> content;
};

}  // namespace vexo
