// Opening and revealing through the process's opener.

#include "Kit/Opening.h"

#include "Kit/Workspace.h"

#include "UI/Services/Opener.h"

namespace vexo {

// Opens addresses and reveals files through the process's shared ui::Opener.
bool openWithDefaultApplication(const URL& url) { return ui::Opener::shared().open(url.string()); }

// The result tells only whether a tab took it; false is also returned after the opener was asked
// instead.
bool openInTabElseApplication(WorkspaceAccess& workspace, const URL& url, TabPlacement placement) {
    if (workspace.open(url, placement)) return true;
    ui::Opener::shared().openOrTell(url.string());
    return false;
}

bool revealInFileManager(const std::vector<URL>& files) {
    std::vector<std::filesystem::path> paths;
    // Addresses that are not files are left out without an error.
    for (const URL& file : files)
        if (file.isFileURL()) paths.emplace_back(file.path());
    return ui::Opener::shared().reveal(paths);
}

bool revealFolder(const std::string& path) {
    const std::filesystem::path folder(path);
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no folder instead of throwing.
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error)) return false;
    return ui::Opener::shared().reveal({folder});
}

}  // namespace vexo
