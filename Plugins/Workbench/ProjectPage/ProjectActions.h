#pragma once

// The project page's actions on a folder: a terminal tab of the host's type "vexo.terminal" started
// in the folder, and the folder's uncommitted changes written as one diff file (the short status
// as "# " lines, then the diff against HEAD) in the project's changes folder and opened in the
// workspace. Each then shows the stage so the new tab comes into view. Main thread; git and the
// file write run off it.

#include "Kit/GitCommand.h"

#include "Kit/Forward.h"

#include <memory>
#include <string>

namespace vexo::workbench {

struct ProjectActions {
    static constexpr std::string_view terminalType = "vexo.terminal";

    // The terminal tab's state: a JSON object with the one key "directory".
    static Data terminalState(const std::string& directory);
    static void openTerminal(PluginScope& scope, const std::string& path);
    static void openChanges(const std::shared_ptr<PluginScope>& scope, const GitCommand& git, const std::string& path);
};

}  // namespace vexo::workbench
