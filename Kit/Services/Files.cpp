// Plug-in data folders and folder watches.

#include "Kit/Files.h"

#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"

#include <filesystem>
#include <system_error>

namespace vexo {

// Gives plug-ins a data folder of their own and watches on folders. A FolderWatch passes changed
// paths from the runtime's recursive watcher, on the main loop, to one callback. With no paths no
// watcher is made, so stop() does nothing and isRunning() is false. PluginScope ties each watch it
// makes to its own disposal.
FolderWatch::FolderWatch(std::vector<std::string> paths, double latency, Callback callback, Limits limits) {
    if (paths.empty()) return;
    rt::FolderWatch::Options options;
    options.latency = rt::fromSeconds(latency);
    options.recursive = true;
    options.deliverFirstAtOnce = true;
    options.skippedNames = std::move(limits.skippedNames);
    options.folderLimit = limits.folderLimit;
    watch_.emplace(MainThread::loop(), std::move(paths), options,
                   [callback = std::move(callback)](const rt::FolderWatch::Changes& changes) {
                       if (callback) callback(changes.paths);
                   });
}

FolderWatch::~FolderWatch() = default;

void FolderWatch::stop() {
    if (watch_) watch_->stop();
}

bool FolderWatch::isRunning() const { return watch_ && watch_->isRunning(); }

std::optional<URL> PluginScope::dataFolder() {
    std::optional<URL> folder = host_->dataFolder(pluginID_);
    // The host may have no folder for this plug-in; the caller must handle that.
    if (!folder) return std::nullopt;
    std::error_code ignored;  // the caller's first file operation reports what went wrong
    // Created on each call, which changes nothing when the folder exists.
    std::filesystem::create_directories(folder->isFileURL() ? folder->path() : folder->string(), ignored);
    return folder;
}

std::shared_ptr<FolderWatch> PluginScope::watch(const std::vector<URL>& folders, double latency,
                                                FolderWatch::Callback callback, FolderWatch::Limits limits) {
    std::vector<std::string> paths;
    paths.reserve(folders.size());
    for (const URL& folder : folders) paths.push_back(folder.isFileURL() ? folder.path() : folder.string());
    auto watch = std::make_shared<FolderWatch>(std::move(paths), latency, std::move(callback), std::move(limits));
    // The closure shares ownership, so the watch keeps running even if the caller drops the
    // returned pointer; disposing the scope stops it.
    onDispose([watch] { watch->stop(); });
    return watch;
}

}  // namespace vexo
