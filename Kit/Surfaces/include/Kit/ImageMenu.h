#pragma once

// The context menu every picture file gets: "Open" and "Open in New Pane" run the caller's two
// actions; after a divider "Show in File Manager" and "Quick Look"; after another "Copy Image" and
// "Copy Path" (ImageActions on the path). A view made only of menu items, for its user to place
// inside a menu. Main thread.

#include "Kit/Export.h"

#include "UI/View.h"

#include <functional>
#include <string>

namespace vexo {

struct VEXO_EXPORT ImageMenu {
    std::string path;
    std::function<void()> open;
    std::function<void()> openInNewPane;

    ui::View body() const;
};

}  // namespace vexo
