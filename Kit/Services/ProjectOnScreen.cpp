// The project of what the person is looking at.

#include "Kit/ProjectOnScreen.h"

#include "Kit/PluginScope.h"
#include "Kit/Projects.h"
#include "Kit/TabStates.h"
#include "Kit/Threads.h"
#include "Kit/Workspace.h"

namespace vexo {

// Finds the project folder for what is on screen, from the first source that applies. A focused
// session or chat tab whose state names a folder comes first, then the stage's thread, then the
// focused project. A stage thread missing from the thread list ends the search with no folder.
// projectOnScreen builds on this and gives the path of the project found for that folder.
std::optional<std::string> folderOnScreen(PluginScope& scope) {
    std::shared_ptr<WorkspaceAccess> workspace = scope.workspace();
    if (std::optional<TabInfo> focused = workspace->focusedTab();
        focused && (focused->type == "vexo.session" || focused->type == "chat.chat")) {
        for (const OpenTab& tab : workspace->openTabs(focused->type)) {
            if (tab.info.id != focused->id) continue;
            if (std::optional<ChatTabState> state = ChatTabState::decode(tab.state); state && state->folder) return state->folder;
            break;
        }
    }
    if (std::optional<std::string> stage = workspace->stageThread()) {
        for (const ThreadSummary& thread : scope.threads()->all())
            if (thread.id == *stage) return thread.folder;
        return std::nullopt;
    }
    return scope.projects()->focused();
}

std::optional<std::string> projectOnScreen(PluginScope& scope) {
    std::optional<std::string> folder = folderOnScreen(scope);
    if (folder)
        if (std::optional<Project> project = scope.projects()->project(folder)) return project->path;
    // A folder with no project is returned as it is, and no folder stays none.
    return folder;
}

}  // namespace vexo
