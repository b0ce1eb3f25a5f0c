#pragma once

// The host's own toolbar, drawn from its model in the published theme: room for the window's
// buttons, the left sidebar's toggle, the leading items, the window title, the trailing items,
// and the host's buttons for the search and the inbox (with the count of what is unread or waits
// for the person) and the right sidebar's toggle. A style that brings its own toolbar replaces
// it (the window's view points). Main thread.

#include "Kit/Toolbar.h"

#include "UI/View.h"

#include <memory>

namespace vexo::host {

class WindowState;

struct HostToolbarView {
    std::shared_ptr<ToolbarChrome> model;
    // Absent: no search and inbox buttons.
    std::shared_ptr<WindowState> window;
    ui::View body() const;
};

}  // namespace vexo::host
