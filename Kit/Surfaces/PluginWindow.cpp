// A plug-in's own window: building it, its saved frame, theme background, close and key handlers.

#include "Kit/PluginWindow.h"

#include "Kit/AppearanceCenter.h"
#include "Kit/Appearance.h"

#include "UI/WindowList.h"

namespace vexo {

// Owns one native window around a plug-in's view, built at the first show() and kept when the user
// closes it, so a later show() brings the same one back. As the window's delegate it passes
// closing and loss of key status to two handler lists. close() asks the window to close and hears
// of it through windowWillClose(), while dispose() detaches and drops the window, after which
// show() would build a new one.
std::shared_ptr<PluginWindow> PluginWindow::make(std::string id, std::string title, Options options, PluginView content) {
    return std::make_shared<PluginWindow>(Key{}, std::move(id), std::move(title), options, std::move(content));
}

PluginWindow::PluginWindow(Key, std::string id, std::string title, Options options, PluginView content)
    : id_(std::move(id)), title_(std::move(title)), options_(options), content_(std::move(content)) {}

PluginWindow::~PluginWindow() {
    if (stopAppearance_) stopAppearance_();
}

void PluginWindow::show() {
    if (!window_) build();
    window_->makeKeyAndOrderFront();
    ui::WindowList::shared().raise(window_);
}

void PluginWindow::build() {
    auto window = ui::NativeWindow::make({{0, 0}, options_.size});
    window->title = title_;
    window->identifier = id_;
    window->minSize = options_.minSize;
    // weak_from_this() works only once a shared_ptr owns this object, so build() cannot move into
    // the constructor.
    window->setDelegate(weak_from_this());
    window->backgroundColor = AppearanceCenter::shared().current().colors.windowBackground;
    if (stopAppearance_) stopAppearance_();
    // Holds the window weakly: the appearance observer must not keep a dropped window alive.
    stopAppearance_ = AppearanceCenter::shared().observe([weak = std::weak_ptr<ui::NativeWindow>(window)](const Appearance& appearance) {
        if (auto window = weak.lock()) window->backgroundColor = appearance.colors.windowBackground;
    });
    if (content_.make) window->setContentView(content_.makeNSView(PluginView::Sizing::fill));

    const std::string frameName = "vexo.window." + id_;
    // Without a saved frame the window is centred over the main window, or on the screen if there
    // is no other main window.
    if (!window->setFrameUsingName(frameName)) {
        ui::Rect frame = window->frame();
        std::shared_ptr<ui::NativeWindow> main = ui::NativeWindow::mainWindow();
        if (main && main != window) {
            // A main window at x 100, 1000 wide, and a content width of 400 give x = 100 + 500 -
            // 200 = 400.
            ui::Rect mainFrame = main->frame();
            // The content size, not the frame size, as the platform places it.
            frame.origin = {mainFrame.origin.x + mainFrame.size.width / 2 - options_.size.width / 2,
                            mainFrame.origin.y + mainFrame.size.height / 2 - options_.size.height / 2};
        } else {
            ui::Rect screen = ui::NativeWindow::screenFrame();
            frame.origin = {screen.origin.x + (screen.size.width - frame.size.width) / 2,
                            screen.origin.y + (screen.size.height - frame.size.height) / 2};
        }
        window->setFrame(frame);
    }
    // The same name as in the lookup above; windows with equal ids therefore share one saved
    // frame.
    window->setFrameAutosaveName(frameName);
    window_ = std::move(window);
}

void PluginWindow::close() {
    if (window_) window_->performClose();
}

// The close handlers run while window_ is still set and before the lists are cleared. A window
// that is not visible is dropped without calling them.
void PluginWindow::dispose() {
    if (window_) {
        ui::WindowList::shared().remove(*window_);
        window_->setDelegate({});
        // No close callback will come: the handlers hear of it here.
        if (window_->isVisible()) runAll(closeHandlers_);
        window_->orderOut();
        window_->setContentView(nullptr);
        window_.reset();
    }
    // Emptied before the call, so the destructor does not stop the same observer again.
    if (stopAppearance_) std::exchange(stopAppearance_, {})();
    closeHandlers_.clear();
    resignHandlers_.clear();
}

void PluginWindow::windowWillClose(ui::NativeWindow& window) {
    ui::WindowList::shared().remove(window);
    runAll(closeHandlers_);
}

void PluginWindow::windowDidResignKey(ui::NativeWindow&) { runAll(resignHandlers_); }

void PluginWindow::runAll(const std::vector<std::function<void()>>& handlers) {
    // A copy: a handler may add another.
    std::vector<std::function<void()>> calling = handlers;
    // A handler added during this run is first called at the next event. Empty functions are
    // skipped because calling one throws.
    for (const auto& handler : calling)
        if (handler) handler();
}

}  // namespace vexo
