#pragma once

// Watching folders for plug-ins: a `FolderWatch` calls back on the main thread with the paths that
// changed under its folders (the changed files and folders themselves, each once), delivering the
// first change after a quiet period at once and gathering the following ones for `latency`
// seconds. Watches made through PluginScope::watch stop when their scope is disposed; any watch
// also stops when its last owner lets it go. A plug-in's data folder is PluginScope::dataFolder.
// Main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include "Runtime/FolderWatch.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

class VEXO_EXPORT FolderWatch {
public:
    using Callback = std::function<void(const std::vector<std::string>& paths)>;

    // Starts watching the folders (and everything below them) on the bound main loop. With no
    // folder that can be watched it never calls back.
    FolderWatch(std::vector<std::string> paths, double latency, Callback callback);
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
