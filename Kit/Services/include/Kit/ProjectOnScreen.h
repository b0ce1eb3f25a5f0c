#pragma once

// The project of what the person is looking at: the folder of the thread in the focused tab, else
// of the thread the stage shows, else the focused project; given as the project holding that
// folder when there is one. One rule for everything that follows the screen (the runs panel, the
// window wash, the sidebar's room). Main thread.

#include "Kit/Export.h"

#include <optional>
#include <string>

namespace vexo {

class PluginScope;

// The folder on screen as described above, before it is widened to its project.
VEXO_EXPORT std::optional<std::string> folderOnScreen(PluginScope& scope);
// That folder's project path (the folder itself when no project holds it); nothing when nothing
// on screen names a folder.
VEXO_EXPORT std::optional<std::string> projectOnScreen(PluginScope& scope);

}  // namespace vexo
