#pragma once

// Quick Look, the preview of one file. The host's preview tab stands in for the system's preview
// panel: `show` opens the file's URL through the host's workspace (the openers that plug-ins
// register, the preview tab's among them) in the focused pane, and a file shown next takes the
// place of the one before: the tab that showed it closes. Where no opener takes the file, or no
// host has handed over its workspace, the default application opens it. Only existing files are
// shown. One process-wide object, made on first use; the host hands it the workspace. Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include <memory>
#include <optional>

namespace vexo {

class VEXO_EXPORT QuickLook {
public:
    static QuickLook& shared();
    QuickLook();
    ~QuickLook();
    QuickLook(const QuickLook&) = delete;
    QuickLook& operator=(const QuickLook&) = delete;

    // Where files are previewed; held weakly. Null: nowhere (the default application opens them).
    void setWorkspace(const std::shared_ptr<WorkspaceAccess>& workspace);

    // The file URL shown last; nothing at first.
    const std::optional<URL>& url() const { return url_; }
    // Shows the file at the file URL; nothing for another URL or a missing file.
    void show(const URL& url);

private:
    std::weak_ptr<WorkspaceAccess> workspace_;
    std::optional<URL> url_;
    std::optional<UUID> tab_;  // the tab that shows `url_`, when the workspace took it
};

}  // namespace vexo
