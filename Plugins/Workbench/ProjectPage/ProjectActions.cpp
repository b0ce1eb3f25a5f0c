// Opening a terminal in a project folder, and writing and opening its changes.

#include "ProjectPage/ProjectActions.h"

#include "ProjectCaches.h"

#include "Kit/Opening.h"
#include "Kit/Coding.h"
#include "Kit/MainThread.h"
#include "Kit/Pages.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include "Runtime/Background.h"

namespace vexo::workbench {

namespace {

rt::Task<void> writeAndOpenChanges(std::weak_ptr<PluginScope> scope, GitCommand git, std::string path) {
    auto write = [git, path] {
        std::string status = git.read({"status", "--short"}, path);
        std::string diff = git.read({"diff", "HEAD", "--no-color", "--no-ext-diff", "--no-textconv"}, path);
        return writeChangesFile(path, lastPathComponent(path) + " changes.diff", changesText(status, diff));
    };
    std::optional<std::filesystem::path> file = co_await rt::background(std::move(write));
    auto live = scope.lock();
    if (!file || !live || live->isDisposed()) co_return;
    if (openInTabElseApplication(*live->workspace(), URL::fileURL(file->string()), TabPlacement::focusedPane))
        live->pages()->show(std::string(PagesID::stage));
}

}  // namespace

Data ProjectActions::terminalState(const std::string& directory) {
    return writeJSONBytes(JSONObjectWriter().field("directory", directory).finish());
}

void ProjectActions::openTerminal(PluginScope& scope, const std::string& path) {
    scope.workspace()->openTab(std::string(terminalType), terminalState(path), TabPlacement::focusedPane);
    scope.pages()->show(std::string(PagesID::stage));
}

void ProjectActions::openChanges(const std::shared_ptr<PluginScope>& scope, const GitCommand& git, const std::string& path) {
    rt::spawn(MainThread::loop(), writeAndOpenChanges(scope, git, path));
}

}  // namespace vexo::workbench
