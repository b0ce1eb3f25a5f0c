// The well-known view points of the host's chrome.

#include "Kit/ViewPoint.h"

namespace vexo {

// Defines the shared names by which view wraps, view replacements and styles pick a part of the
// host's chrome. The texts must stay distinct for each point to mean one place.
const ViewPoint ViewPoint::windowBackdrop{"vexo.window.backdrop"};
const ViewPoint ViewPoint::stageEmpty{"vexo.stage.empty"};
const ViewPoint ViewPoint::newTab{"vexo.newtab"};
const ViewPoint ViewPoint::tabContent{"vexo.tab.content"};
const ViewPoint ViewPoint::tabStrip{"vexo.pane.tabStrip"};
const ViewPoint ViewPoint::paneHeader{"vexo.pane.header"};
const ViewPoint ViewPoint::sidebarHeader{"vexo.sidebar.header"};
const ViewPoint ViewPoint::sidebarEmpty{"vexo.sidebar.empty"};
const ViewPoint ViewPoint::toolbar{"vexo.window.toolbar"};

}  // namespace vexo
