// The changes files of project folders, and opening a folder's uncommitted changes.

#include "Kit/ProjectChanges.h"

#include "Kit/MainThread.h"
#include "Kit/Opening.h"
#include "Kit/PluginScope.h"
#include "Kit/Projects.h"
#include "Kit/URL.h"
#include "Kit/Workspace.h"

#include "Base/FileIO.h"
#include "Base/Sha256.h"
#include "Base/UserFolders.h"
#include "Runtime/Background.h"

namespace vexo {

namespace {

// The background work: made outside the coroutine, as g++ 12 miscompiles capturing lambdas made
// inside one.
std::function<std::optional<std::filesystem::path>()> changesWriter(GitCommand git, std::string folder) {
    // Owns copies of its arguments, because it runs on a background thread while the coroutine is
    // suspended.
    return [git = std::move(git), folder = std::move(folder)] {
        // Untracked files show up only here, since a diff against HEAD leaves them out.
        std::string status = git.read({"status", "--short"}, folder);
        // Comparing with HEAD takes in staged and unstaged changes together. The switches keep the
        // user's colour, external diff and text conversion settings from altering the text.
        std::string diff = git.read({"diff", "HEAD", "--no-color", "--no-ext-diff", "--no-textconv"}, folder);
        return writeChangesFile(folder, lastPathComponent(folder) + " changes.diff", changesText(status, diff));
    };
}

rt::Task<void> writeAndOpenChanges(std::weak_ptr<PluginScope> scope, GitCommand git, std::string folder,
                                   std::function<void(PluginScope&)> opened) {
    std::optional<std::filesystem::path> file = co_await rt::background(changesWriter(git, folder));
    auto live = scope.lock();
    // The scope is held weakly while git runs, so it may be gone or disposed by now. A file
    // already written is then left unopened.
    if (!file || !live || live->isDisposed()) co_return;
    // `opened` is called only if opening succeeded, and it may be empty.
    if (openInTabElseApplication(*live->workspace(), URL::fileURL(file->string()), TabPlacement::focusedPane) && opened)
        opened(*live);
}

}  // namespace

// "/work/app" gives "app-" and eight hex digits of the whole path's hash, so folders that share a
// last name get separate caches.
std::string projectCacheName(std::string_view projectPath) {
    return lastPathComponent(projectPath) + "-" + base::sha256Hex(projectPath).substr(0, 8);
}

std::filesystem::path projectChangesFolder(std::string_view projectPath) {
    return base::cacheHome() / "Project Changes" / projectCacheName(projectPath);
}

std::string changesText(std::string_view status, std::string_view diff) {
    std::string text;
    bool first = true;
    while (!status.empty()) {
        std::size_t end = status.find('\n');
        std::string_view line = status.substr(0, end);
        if (!line.empty()) {
            if (!first) text += '\n';
            text += "# ";
            text += line;
            first = false;
        }
        if (end == std::string_view::npos) break;
        status.remove_prefix(end + 1);
    }
    text += "\n\n";
    text += diff;
    return text;
}

// The same project and file name lead to the same path, so a new write replaces the earlier file.
std::optional<std::filesystem::path> writeChangesFile(std::string_view projectPath, std::string_view fileName,
                                                      std::string_view text) {
    std::filesystem::path folder = projectChangesFolder(projectPath);
    std::error_code error;
    std::filesystem::create_directories(folder, error);  // a failure shows in the write below
    std::filesystem::path file = folder / std::string(fileName);
    try {
        base::writeFileAtomically(file, text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return file;
}

// Returns without waiting for git; the outcome is reported only through `opened`.
void openFolderChanges(const std::shared_ptr<PluginScope>& scope, const GitCommand& git, const std::string& folder,
                       std::function<void(PluginScope&)> opened) {
    rt::spawn(MainThread::loop(), writeAndOpenChanges(scope, git, folder, std::move(opened)));
}

}  // namespace vexo
