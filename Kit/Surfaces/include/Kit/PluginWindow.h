#pragma once

// A free-standing window of a plug-in beside the host's main window: it shows one PluginView, is
// built on its first show, keeps its frame across runs in the defaults store under "vexo.window."
// and its qualified id, follows the theme with its background colour, and tells the plug-in when
// it closes or stops being key. While shown it is one of the application's open windows
// (ui::WindowList), under its qualified id, so the host's front serves a page for it. The scope
// that made it disposes it. Held through std::shared_ptr; main thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/PluginView.h"

#include "UI/Geometry.h"
#include "UI/NativeView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexo {

struct PluginWindowOptions {
    ui::Size size;     // the content area's first size
    ui::Size minSize;  // the window's smallest size
    bool hidesTitleBar = false;
};

class VEXO_EXPORT PluginWindow : public ui::NativeWindow::Delegate, public std::enable_shared_from_this<PluginWindow> {
    struct Key {};

public:
    using Options = PluginWindowOptions;

    // The room the window's controls take at the top left when the title bar is hidden.
    static constexpr ui::Size controlsInset{78, 28};

    // `id` is the qualified id (plug-in id, ".", local id).
    static std::shared_ptr<PluginWindow> make(std::string id, std::string title, Options options, PluginView content);
    PluginWindow(Key, std::string id, std::string title, Options options, PluginView content);
    ~PluginWindow() override;

    const std::string& id() const { return id_; }
    const std::string& title() const { return title_; }
    const Options& options() const { return options_; }

    // Builds the window on first use, makes it key and brings it to the front.
    void show();
    // Closes it as the close button does; nothing before the first show.
    void close();
    void onClose(std::function<void()> handler) { closeHandlers_.push_back(std::move(handler)); }
    void onResignKey(std::function<void()> handler) { resignHandlers_.push_back(std::move(handler)); }

    bool isVisible() const { return window_ && window_->isVisible(); }
    bool isKey() const { return window_ && window_->isKey(); }
    const std::shared_ptr<ui::NativeWindow>& nsWindow() const { return window_; }

    // Takes the window down: a visible one runs the close handlers first. The handlers and the
    // theme observer go.
    void dispose();

    void windowWillClose(ui::NativeWindow& window) override;
    void windowDidResignKey(ui::NativeWindow& window) override;

private:
    void build();
    static void runAll(const std::vector<std::function<void()>>& handlers);

    const std::string id_;
    const std::string title_;
    const Options options_;
    PluginView content_;
    std::shared_ptr<ui::NativeWindow> window_;
    Off stopAppearance_;
    std::vector<std::function<void()>> closeHandlers_;
    std::vector<std::function<void()>> resignHandlers_;
};

}  // namespace vexo
