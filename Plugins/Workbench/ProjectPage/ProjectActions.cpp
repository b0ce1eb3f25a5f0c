// Opening a terminal in a project folder, and writing and opening its changes.

#include "ProjectPage/ProjectActions.h"

#include "Kit/Coding.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/ProjectChanges.h"
#include "Kit/Workspace.h"

namespace vexo::workbench {

// Hands a project folder to the workspace, either as the JSON state of a new terminal tab or as a
// request to open its changes, and brings the stage page forward.
Data ProjectActions::terminalState(const std::string& directory) {
    return writeJSONBytes(JSONObjectWriter().field("directory", directory).finish());
}

void ProjectActions::openTerminal(PluginScope& scope, const std::string& path) {
    scope.workspace()->openTab(std::string(terminalType), terminalState(path), TabPlacement::focusedPane);
    scope.pages()->show(std::string(PagesID::stage));
}

// The page switch sits in a callback that uses the scope it is handed, so the closure captures
// nothing.
void ProjectActions::openChanges(const std::shared_ptr<PluginScope>& scope, const GitCommand& git, const std::string& path) {
    openFolderChanges(scope, git, path, [](PluginScope& live) { live.pages()->show(std::string(PagesID::stage)); });
}

}  // namespace vexo::workbench
