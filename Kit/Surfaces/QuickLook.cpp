// Quick Look through the host's preview tab, else the default application.

#include "Kit/QuickLook.h"

#include "Kit/Opening.h"
#include "Kit/Workspace.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vexo {

QuickLook& QuickLook::shared() {
    static QuickLook quickLook;
    return quickLook;
}

QuickLook::QuickLook() = default;

QuickLook::~QuickLook() = default;

void QuickLook::setWorkspace(const std::shared_ptr<WorkspaceAccess>& workspace) {
    workspace_ = workspace;
    tab_.reset();
}

void QuickLook::show(const URL& url) {
    if (!url.isFileURL()) return;
    std::error_code error;
    if (!std::filesystem::exists(url.path(), error)) return;
    url_ = url;
    std::shared_ptr<WorkspaceAccess> workspace = workspace_.lock();
    if (!workspace || !workspace->open(url, TabPlacement::focusedPane)) {
        openWithDefaultApplication(url);
        return;
    }
    // The workspace focuses the tab it opened. The one that showed the file before goes, while it
    // still is a tab of the same kind (its plug-in may have turned it into something else).
    std::optional<TabInfo> shown = workspace->focusedTab();
    if (tab_ && shown && *tab_ != shown->id) {
        std::vector<OpenTab> sameKind = workspace->openTabs(shown->type);
        if (std::ranges::any_of(sameKind, [&](const OpenTab& tab) { return tab.info.id == *tab_; }))
            workspace->closeTab(*tab_);
    }
    tab_ = shown ? std::optional(shown->id) : std::nullopt;
}

}  // namespace vexo
