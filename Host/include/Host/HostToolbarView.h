#pragma once

// The host's own toolbar, drawn from its model in the published theme: room for the window's
// buttons, the rail's pages (the shown one marked), the leading items, the window title, and the
// trailing items. A style that brings its own toolbar replaces it (MainWindow). Main thread.

#include "Kit/Toolbar.h"

#include "UI/View.h"

#include <memory>

namespace vexo::host {

struct HostToolbarView {
    std::shared_ptr<ToolbarChrome> model;
    ui::View body() const;
};

}  // namespace vexo::host
