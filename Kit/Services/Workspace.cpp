// The workspace service's defaults for older hosts.

#include "Kit/Workspace.h"

namespace vexo {

// Supplies fallback behaviour for the workspace calls: queries answer empty, false or nothing, and
// commands return without acting. A caller therefore can't tell a host lacking a feature from one
// with nothing to report. The shorter openThread holds no behaviour of its own and forwards to the
// longer one.
WorkspaceAccess::~WorkspaceAccess() = default;

std::vector<OpenTab> WorkspaceAccess::shownTabs(const std::string&) { return {}; }

void WorkspaceAccess::openThread(const std::string&, const std::optional<std::string>&,
                                 const std::optional<std::string>&, ThreadPlacement) {}

bool WorkspaceAccess::isThreadOpen(const std::string&) { return false; }

void WorkspaceAccess::newWorkspace() {}

std::optional<std::string> WorkspaceAccess::focusedThread() { return std::nullopt; }

void WorkspaceAccess::replaceTab(const UUID&, const std::string&, const std::optional<Data>&) {}

std::optional<Data> WorkspaceAccess::state(const UUID&) { return std::nullopt; }

std::optional<std::string> WorkspaceAccess::stageThread() { return std::nullopt; }

void WorkspaceAccess::openThread(const std::string& thread, const std::optional<std::string>& folder,
                                 const std::optional<std::string>& title) {
    // The fourth argument selects the overload above, so this doesn't call itself.
    openThread(thread, folder, title, ThreadPlacement::automatic);
}

}  // namespace vexo
