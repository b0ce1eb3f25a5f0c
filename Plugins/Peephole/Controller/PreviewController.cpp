/*
 * Drives one preview tab from its `PreviewState`. A new state goes through `present`, which takes
 * down the old watcher, viewer and content before it builds the next ones, so nothing of the old
 * file acts on the new. `step` is the exception: it keeps the image viewer and swaps only the
 * picture, the state and the watcher. File changes come back from the watcher to `reload`, which
 * passes them to the current viewer.
 */
#include "Controller/PreviewController.h"

#include "Controller/FolderWatcher.h"
#include "Controller/PreviewTitle.h"
#include "Controller/PreviewView.h"
#include "Viewers/ImageViewer.h"
#include "Viewers/ImageViews.h"
#include "Viewers/PDFViewer.h"
#include "Viewers/WebViewer.h"

#include "Kit/Dialogs.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/PluginView.h"
#include "Kit/Projects.h"
#include "Kit/TabContext.h"
#include "Kit/Workspace.h"

#include "UI/Color.h"
#include "UI/Views.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vexo::peephole {

namespace {

std::shared_ptr<ui::NativeView> centredLabel(std::string text) {
    return PluginView([text = std::move(text)] {
               return ui::Text(text).foreground(ui::Color::system(ui::SystemColor::secondaryLabel));
           })
        .makeNSView(PluginView::Sizing::fit);
}

// The `error_code` overload reports a failed check, such as an unreadable folder, as false instead
// of throwing.
bool fileExists(const URL& url) {
    std::error_code error;
    return std::filesystem::exists(url.path(), error);
}

}  // namespace

// The callbacks made in `start` need `weak_from_this`, which works only once a shared pointer owns
// the controller.
std::shared_ptr<PreviewController> PreviewController::make(std::shared_ptr<TabContext> tab) {
    std::shared_ptr<PreviewController> controller(new PreviewController(std::move(tab)));
    controller->start();
    return controller;
}

PreviewController::PreviewController(std::shared_ptr<TabContext> tab) : tab_(std::move(tab)) {}

PreviewController::~PreviewController() { stopWatching(); }

// The view has to exist before `present`, which clears it at once. Its callbacks are weak because
// the controller owns the view.
void PreviewController::start() {
    std::weak_ptr<PreviewController> weak = weak_from_this();
    view_ = std::make_shared<PreviewView>([weak] {
        if (auto self = weak.lock()) self->reload();
    });
    view_->didMoveToWindow = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->askForFileIfEmpty();
        self->focusImageIfTabFocused();
    };
    tab_->scope()->onDispose([weak] {
        if (auto self = weak.lock()) self->stopWatching();
    });
    present(PreviewState::decode(tab_->state()));
}

// An existing state keeps its name and gallery and only its URL changes; an empty tab starts with
// neither. The state is encoded before it is moved into `present`.
void PreviewController::show(const URL& url) {
    PreviewState next = state_.value_or(PreviewState{url, std::nullopt, std::nullopt});
    next.url = url;
    tab_->save(next.encoded());
    present(std::move(next));
}

void PreviewController::reload() {
    if (viewer_) viewer_->reload();
}

// The cast gives null both for another kind of viewer and for no viewer at all.
std::shared_ptr<WebSurface> PreviewController::web() const {
    auto web = std::dynamic_pointer_cast<WebViewer>(viewer_);
    return web ? web->web() : nullptr;
}

// `state_` is set before a viewer is made, because the change callback from `makeViewer` reads it.
// The reload button goes off first and comes back only with a viewer, so the early returns leave
// it off.
void PreviewController::present(std::optional<PreviewState> state) {
    stopWatching();
    viewer_.reset();
    view_->clear();
    state_ = std::move(state);
    view_->setCanReload(false);

    if (!state_) {
        tab_->setTitle("Preview");
        showChooser();
        return;
    }
    std::optional<Kind> kind = kindOf(state_->url);
    std::shared_ptr<Viewer> viewer;
    // The state stays as it is, so the tab keeps its URL and title, but there is no viewer and no
    // watcher.
    if (kind && state_->url.isFileURL() && !fileExists(state_->url)) {
        showMessage(state_->url.path() + " isn't there any more.");
        tab_->setTitle(state_->name.value_or(state_->url.lastPathComponent()));
        return;
    }
    if (kind) viewer = makeViewer(*kind, *state_);
    if (!viewer) {
        showMessage("Nothing to preview.");
        return;
    }
    // A single picture has nowhere to step, so the step callback and the keyboard focus are set up
    // from two entries on.
    if (auto image = std::dynamic_pointer_cast<ImageViewer>(viewer); image && state_->gallery && state_->gallery->size() >= 2) {
        std::weak_ptr<PreviewController> weak = weak_from_this();
        image->setOnStep([weak](int offset) {
            if (auto self = weak.lock()) self->step(offset);
        });
        // Posted rather than called, because `focusImageIfTabFocused` looks at `viewer_`, which is
        // not set until further down.
        MainThread::loop().post([weak] {
            if (auto self = weak.lock()) self->focusImageIfTabFocused();
        });
    }
    viewer_ = viewer;
    view_->embed(viewer_->view());
    view_->setCanReload(true);
    tab_->setTitle(previewTitle(*state_));
    // `kind` holds a value here, since without one no viewer would have been made. Pages and
    // Markdown also reload when files they may use change.
    if (state_->url.isFileURL()) watch(state_->url, *kind == Kind::web || *kind == Kind::markdown);
}

// Kinds other than image and PDF go to the web viewer. Its callback edits a copy, so `state_` and
// the saved tab change only after `change` has returned.
std::shared_ptr<Viewer> PreviewController::makeViewer(Kind kind, const PreviewState& state) {
    if (kind == Kind::image) return ImageViewer::make(tab_, state);
    if (kind == Kind::pdf) return PDFViewer::make(tab_, state);
    std::weak_ptr<PreviewController> weak = weak_from_this();
    return WebViewer::make(tab_, kind, state, [weak](const std::function<void(PreviewState&)>& change) {
        auto self = weak.lock();
        if (!self || !self->state_) return;
        PreviewState copy = *self->state_;
        change(copy);
        self->state_ = copy;
        self->tab_->save(copy.encoded());
    });
}

void PreviewController::saveState(PreviewState state) {
    tab_->save(state.encoded());
    state_ = std::move(state);
}

// Works on a copy of the gallery, so a step that finds no file leaves state, title and picture
// alone. It also does nothing when the shown URL is not in the gallery.
void PreviewController::step(int offset) {
    auto image = std::dynamic_pointer_cast<ImageViewer>(viewer_);
    if (!state_ || !state_->gallery || !image) return;
    std::vector<URL> gallery = *state_->gallery;
    auto at = std::ranges::find(gallery, state_->url);
    if (at == gallery.end()) return;
    auto index = static_cast<std::ptrdiff_t>(at - gallery.begin()) + offset;
    // Entries whose files are gone are dropped on the way; the shorter list is kept only on landing.
    while (index >= 0 && index < static_cast<std::ptrdiff_t>(gallery.size())) {
        // A copy, because it is still needed after the gallery has been moved into `next`.
        const URL entry = gallery[static_cast<std::size_t>(index)];
        if (fileExists(entry)) {
            PreviewState next = *state_;
            next.url = entry;
            next.gallery = std::move(gallery);
            saveState(next);
            tab_->setTitle(previewTitle(next));
            image->show(entry);
            stopWatching();
            watch(entry, false);
            return;
        }
        gallery.erase(gallery.begin() + index);
        // Erasing moves later entries down by one, so a forward step takes one less. From a in [a,
        // b, c, d] with b gone, index 1 stays 1 and now means c; going back from d with c gone,
        // index 2 becomes 1, which is b.
        if (offset > 0) index += offset - 1;
        else index += offset;
    }
}

// Takes the keyboard only when this tab is the focused one, so a preview opened in the background
// does not pull it away from another tab.
void PreviewController::focusImageIfTabFocused() {
    auto image = std::dynamic_pointer_cast<ImageViewer>(viewer_);
    if (!state_ || !state_->gallery || state_->gallery->size() < 2 || !image) return;
    std::optional<TabInfo> focused = tab_->scope()->workspace()->focusedTab();
    if (!focused || focused->id != tab_->tab().id) return;
    std::shared_ptr<ui::NativeWindow> window = image->keyView()->window();
    if (!window || window->firstResponder() == image->keyView().get()) return;
    window->makeFirstResponder(image->keyView().get());
}

void PreviewController::watch(const URL& file, bool siblings) {
    std::weak_ptr<PreviewController> weak = weak_from_this();
    std::weak_ptr<PluginScope> scope = tab_->scope();
    std::string folder = FolderWatcher::real(file.filePath());
    // Keeps the last slash: "/site/index.html" gives "/site/", and a file at the root gives "/".
    // Used only for the log line.
    folder = folder.substr(0, folder.rfind('/') + 1);
    watcher_ = FolderWatcher::make(
        MainThread::loop(), URL::fileURL(FolderWatcher::real(file.path())), siblings,
        [weak] {
            if (auto self = weak.lock()) self->reload();
        },
        [scope, folder] {
            if (auto live = scope.lock())
                live->log("preview.watch.limit", "watching the nearest " + std::to_string(FolderWatcher::folderLimit) +
                                                     " folders of " + folder + "; changes further down do not reload the preview");
        });
}

// `watcher()` lets others share the watcher, so it is stopped explicitly instead of relying on the
// reset to destroy it. Harmless to call when there is none.
void PreviewController::stopWatching() {
    if (watcher_) watcher_->stop();
    watcher_.reset();
}

void PreviewController::showMessage(const std::string& text) { view_->center(centredLabel(text)); }

void PreviewController::showChooser() {
    std::weak_ptr<PreviewController> weak = weak_from_this();
    view_->center(PluginView([weak] {
                      return ui::Button("Choose File\u2026", [weak] {
                          if (auto self = weak.lock()) self->chooseFile();
                      });
                  }).makeNSView(PluginView::Sizing::fit));
}

// Asks once in the controller's life, so a cancelled panel does not return when the view changes
// windows. The panel is posted so that it opens after the move into the window has been handled.
void PreviewController::askForFileIfEmpty() {
    if (state_ || askedForFile_ || !view_->window()) return;
    askedForFile_ = true;
    MainThread::loop().post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->chooseFile();
    });
}

// `choosing_` stays set from opening the panel until its answer, so a second request meanwhile is
// ignored.
void PreviewController::chooseFile() {
    if (!view_->window() || choosing_) return;
    OpenPanel panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    panel.prompt = "Preview";
    panel.message = "Choose a web page, Markdown, an image or a PDF.";
    if (std::optional<std::string> folder = tab_->scope()->projects()->focused()) panel.directory = *folder;
    choosing_ = true;
    showOpenPanel(*tab_->scope(), std::move(panel), [weak = weak_from_this()](std::vector<URL> chosen) {
        auto self = weak.lock();
        if (!self) return;
        self->choosing_ = false;
        // No file was picked; the tab stays as it was.
        if (chosen.empty()) return;
        // Checked before `show`, which saves the state first, so an unsupported file never gets
        // into the saved tab.
        if (kindOf(chosen.front())) {
            self->show(chosen.front());
            return;
        }
        self->view_->clear();
        self->showMessage(chosen.front().lastPathComponent() + " can't be previewed.");
    });
}

}  // namespace vexo::peephole
