#pragma once

// Reloads a preview when its file changes: watches the file's folder and calls `changed` once,
// 0.3 s after the first change of a burst, and only while the file exists. In sibling mode (web
// pages and Markdown) a style sheet, script, picture or page beside the file or below its folder
// counts too, except under ".git", ".lane", "node_modules", ".build" or "Library". The preview's
// controller owns it on the main loop and stops it before it shows anything else.

#include "Kit/URL.h"

#include "Runtime/Off.h"

#include <functional>
#include <memory>
#include <string>

namespace vexo::rt {
class FolderWatch;
class MainLoop;
}  // namespace vexo::rt

namespace vexo::peephole {

class FolderWatcher : public std::enable_shared_from_this<FolderWatcher> {
public:
    // Watches at once; a folder that cannot be watched leaves the preview without live reload.
    // `atLimit` is told once when sibling mode leaves folders unwatched at the folder limit.
    static std::shared_ptr<FolderWatcher> make(rt::MainLoop& loop, const URL& file, bool siblings,
                                               std::function<void()> changed, std::function<void()> atLimit = {});
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Stops watching and drops a callback not yet run. A stopped watcher is not started again.
    void stop();
    bool isRunning() const;
    // A change callback is scheduled and has not run yet.
    bool pending() const { return pending_ != nullptr; }
    // The watched file, as the file URL of its resolved path.
    const URL& file() const { return file_; }
    // Whether files beside the page count too.
    bool siblings() const { return siblings_; }

    // Whether a reported path is a change of interest.
    bool counts(const std::string& path, bool siblings) const;
    // The path with links resolved; a missing file in an existing folder keeps its name.
    static std::string real(const std::string& path);

    // Watched at most in sibling mode; the folder nearest the file is watched first.
    static constexpr std::size_t folderLimit = 4096;

private:
    FolderWatcher(rt::MainLoop& loop, URL file, std::function<void()> changed);
    void start(bool siblings, std::function<void()> atLimit);
    void fire();

    rt::MainLoop& loop_;
    URL file_;
    std::function<void()> changed_;
    std::unique_ptr<rt::FolderWatch> stream_;
    rt::Off pending_;
    bool siblings_ = false;
};

}  // namespace vexo::peephole
