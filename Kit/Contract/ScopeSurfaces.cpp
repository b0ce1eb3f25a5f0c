// The scope's native surfaces: terminals, web surfaces, plug-in windows and window mirrors, each
// undone with the scope.

#include "Kit/PluginScope.h"

#include "Kit/PluginWindow.h"
#include "Kit/TerminalSurface.h"
#include "Kit/WebSurface.h"
#include "Kit/WindowMirror.h"

namespace vexo {

std::shared_ptr<TerminalSurface> PluginScope::terminal(const TerminalSource& source) {
    std::shared_ptr<TerminalSurface> surface = TerminalSurface::make(source, host_->makeTerminal(source));
    onDispose([surface] { surface->close(); });
    return surface;
}

std::shared_ptr<WebSurface> PluginScope::web(WebLinkPolicy linkPolicy) {
    std::shared_ptr<WebSurface> surface = WebSurface::make(linkPolicy);
    onDispose([surface] { surface->tearDown(); });
    return surface;
}

std::shared_ptr<PluginWindow> PluginScope::window(const std::string& id, std::string title, PluginWindowOptions options,
                                                 PluginView content) {
    std::shared_ptr<PluginWindow> window = PluginWindow::make(qualify(id), std::move(title), options, std::move(content));
    onDispose([window] { window->dispose(); });
    return window;
}

std::shared_ptr<WindowMirror> PluginScope::windowMirror(const MirrorWindow& window) {
    // Log lines go through the scope while it lasts; the mirror does not keep it alive.
    std::shared_ptr<WindowMirror> mirror =
        WindowMirror::make(window, [weak = weak_from_this()](const std::string& event, const std::string& message) {
            if (auto scope = weak.lock(); scope && !scope->isDisposed()) scope->log(event, message);
        });
    onDispose([mirror] { mirror->tearDown(); });
    return mirror;
}

}  // namespace vexo
