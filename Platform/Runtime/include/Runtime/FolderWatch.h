#pragma once

// Watches folders for changes and reports the changed paths on the main loop, gathered over a
// latency. Built on inotify, with one inotify instance for the whole process shared by every
// watch. A recursive watch follows new sub-folders as they appear: it watches each new folder,
// then lists it, so files made in it before its watch began are reported too. A folder to watch
// that does not exist (yet, or any more) is waited for: once made, it is watched and reported,
// with what it holds, as a folder made inside a watched one is. A tree is walked nearest folders
// first, within the options' folder limit and skipping the folder names they list. When the
// kernel's event queue overflows, the watch reports `rescan` with its root folders: the caller
// must read everything again.
//
// The owner keeps the FolderWatch (by value or unique_ptr) on the loop's thread and stops it or
// destroys it there; once `stop` returns, the callback never runs again. The loop should outlive
// the watch's running time; destroying a stopped watch after its loop is gone is fine.

#include "Runtime/Clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexo::rt {

class MainLoop;

class FolderWatch {
public:
    struct Options {
        // How long changes are gathered before they are delivered, on the loop's clock.
        Clock::Duration latency{};
        // Also watch every folder below the given ones (symbolic links are not followed).
        bool recursive = true;
        // Deliver the first change after a quiet period (no delivery within `latency`) at once,
        // and gather only the changes that follow it.
        bool deliverFirstAtOnce = false;
        // Folders below the roots with one of these names (".git", "node_modules") are neither
        // watched nor descended into; a change of the folder itself is still reported.
        std::vector<std::string> skippedNames;
        // The most folders watched at once, roots included; the folders nearest to the roots are
        // watched first, so a deep tree goes without its deepest folders rather than without its
        // upper ones.
        std::size_t folderLimit = SIZE_MAX;
        // Told once, on the loop's thread, when the limit first leaves a folder unwatched.
        std::function<void()> onFolderLimit;
    };

    struct Changes {
        // Changed files and folders (the item itself, not only its parent folder), each once,
        // sorted. With `rescan`, the watched root folders are among them.
        std::vector<std::string> paths;
        // Events were lost: everything under the roots may have changed.
        bool rescan = false;
    };
    using Callback = std::function<void(const Changes&)>;

    // Starts watching at once. Folders that do not exist are waited for (through the closest
    // folder above them that does); those that cannot be watched are left out. With none left (or
    // an empty list) the watch never calls back and `isRunning()` is false.
    FolderWatch(MainLoop& loop, std::vector<std::string> folders, Options options,
                Callback callback);
    // Stops the watch.
    ~FolderWatch();
    FolderWatch(FolderWatch&& other) noexcept;
    FolderWatch& operator=(FolderWatch&& other) noexcept;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Stops watching and drops changes not yet delivered. Stopping twice does nothing.
    void stop();
    bool isRunning() const;
    // The root folders as given, without trailing slashes.
    const std::vector<std::string>& folders() const;

    class Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace vexo::rt
