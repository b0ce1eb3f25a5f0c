#pragma once

// One preview tab's controller: decides what the tab shows for its state (the file chooser of an
// empty tab, a message, or a viewer with a folder watcher for a local file), keeps the tab's title,
// reloads on request and saves every change of the state into the tab. Main thread; every callback
// it hands out holds it weakly.

#include "Kind.h"

#include "Kit/PreviewState.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo {
class TabContext;
class WebSurface;
}  // namespace vexo

namespace vexo::peephole {

class FolderWatcher;
class PreviewView;
class Viewer;

class PreviewController final : public std::enable_shared_from_this<PreviewController> {
public:
    // Builds the view and shows the tab's saved state (an empty tab when there is none or it does
    // not read); closing the tab stops the watcher.
    static std::shared_ptr<PreviewController> make(std::shared_ptr<TabContext> tab);
    ~PreviewController();
    PreviewController(const PreviewController&) = delete;
    PreviewController& operator=(const PreviewController&) = delete;

    const std::shared_ptr<PreviewView>& view() const { return view_; }
    const std::optional<PreviewState>& state() const { return state_; }
    const std::shared_ptr<Viewer>& viewer() const { return viewer_; }
    const std::shared_ptr<FolderWatcher>& watcher() const { return watcher_; }

    // Shows the URL, keeping the tab's name and gallery, and saves the state.
    void show(const URL& url);
    // Reads the shown resource again; nothing without a viewer.
    void reload();
    // The page of a web viewer; nothing for anything else.
    std::shared_ptr<WebSurface> web() const;
    // Asks for a file in a panel over the view's window; nothing without a window or while asking.
    void chooseFile();
    // Moves through the gallery by `offset` entries, skipping (and dropping) files that are gone;
    // nothing past either end.
    void step(int offset);

private:
    explicit PreviewController(std::shared_ptr<TabContext> tab);
    void start();
    void present(std::optional<PreviewState> state);
    void showMessage(const std::string& text);
    void showChooser();
    void askForFileIfEmpty();
    void focusImageIfTabFocused();
    std::shared_ptr<Viewer> makeViewer(Kind kind, const PreviewState& state);
    void saveState(PreviewState state);
    void watch(const URL& file, bool siblings);
    void stopWatching();

    std::shared_ptr<TabContext> tab_;
    std::shared_ptr<PreviewView> view_;
    std::optional<PreviewState> state_;
    std::shared_ptr<Viewer> viewer_;
    std::shared_ptr<FolderWatcher> watcher_;
    bool askedForFile_ = false;
    bool choosing_ = false;
};

}  // namespace vexo::peephole
