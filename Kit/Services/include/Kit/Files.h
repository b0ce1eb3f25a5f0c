#pragma once

// Watching folders for plug-ins: a `FolderWatch` calls back on the main thread with the paths that
// changed under its folders (the changed files and folders themselves, each once), delivering the
// first change after a quiet period at once and gathering the following ones for `latency`
// seconds. Limits keep a large tree from costing a watch per folder: folders of some names are
// left out, and past a number of folders the deepest ones go unwatched. Watches made through PluginScope::watch stop when their scope is disposed; any watch
// also stops when its last owner lets it go. A plug-in's data folder is PluginScope::dataFolder.
// Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "Runtime/FolderWatch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

struct FolderWatchLimits {
    // Folders below the watched ones with one of these names (".git", "node_modules") are neither
    // watched nor descended into; a change of such a folder itself is still reported.
    std::vector<std::string> skippedNames;
    // The most folders watched at once, the given ones included, the nearest to them first.
    std::size_t folderLimit = SIZE_MAX;
};

class VEXO_EXPORT FolderWatch {
public:
    using Callback = std::function<void(const std::vector<std::string>& paths)>;
    using Limits = FolderWatchLimits;

    // Starts watching the folders (and everything below them, within the limits) on the bound
    // main loop. With no folder that can be watched it never calls back.
    FolderWatch(std::vector<std::string> paths, double latency, Callback callback, Limits limits = {});
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // No callback comes after it returns; stopping twice does nothing.
    void stop();
    bool isRunning() const;

private:
    std::optional<rt::FolderWatch> watch_;
};

}  // namespace vexo
