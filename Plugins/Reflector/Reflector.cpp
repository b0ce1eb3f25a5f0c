// The window mirror plug-in's activation: the window tab type with its registry, the three
// commands and the window tools.

#include "Reflector.h"

#include "Mirrors/MirrorServices.h"
#include "MirrorTab/ChooseApp.h"
#include "MirrorTab/MirrorTab.h"
#include "Model/MirrorState.h"

#include "Kit/Dialogs.h"
#include "Kit/PluginScope.h"
#include "Kit/TabContext.h"
#include "Kit/WindowMirrors.h"
#include "Kit/Workspace.h"

namespace reflector {

using vexo::MirrorWindow;
using vexo::TabPlacement;

// Registers the tab type, the commands and the window tools, and keeps a registry of the live tab
// controllers. activate() stores the scope that openApp() later needs. Opening a window tab leads
// to windowTab(), which makes a MirrorTab and lists it in tabs_ until that tab's scope is
// disposed; the tools read the same registry. openApp() reaches a tab indirectly, by launching an
// application and opening a tab whose saved state already names the window.
Reflector::Reflector(std::shared_ptr<MirrorServices> mirrors) : mirrors_(std::move(mirrors)) {}

void Reflector::activate(std::shared_ptr<vexo::PluginScope> scope) {
    scope_ = scope;
    std::weak_ptr<Reflector> weak = weak_from_this();
    // The scope holds the host, which holds this object: let go of it when the scope ends.
    scope->onDispose([weak] {
        if (auto self = weak.lock()) self->scope_.reset();
    });
    // Registration below takes the short name, while opening a tab takes the qualified one.
    const std::string type = scope->qualify("window");
    scope->tabType("window", "Window", "macwindow", true, false, [weak](std::shared_ptr<vexo::TabContext> tab) {
        auto self = weak.lock();
        return self ? self->windowTab(tab) : vexo::PluginView();
    });

    // The scope is held weakly because the commands that keep this function are registered with
    // that same scope.
    auto openWindowTab = [weakScope = std::weak_ptr<vexo::PluginScope>(scope), type](TabPlacement placement) {
        if (auto held = weakScope.lock()) held->workspace()->openTab(type, std::nullopt, placement);
    };
    scope->command("showWindow", "Show Window\u2026", std::nullopt, std::nullopt, {},
                   [openWindowTab] { openWindowTab(TabPlacement::focusedPane); });
    scope->command("showWindowRight", "Show Window to the Right", std::nullopt, std::nullopt, {},
                   [openWindowTab] { openWindowTab(TabPlacement::splitRight); });
    scope->command("openApp", "Open App in Tab\u2026", std::nullopt, std::nullopt, {}, [weak] {
        if (auto self = weak.lock()) self->openApp();
    });

    // The tools get the registry through a function that returns a copy, so they see the tabs open
    // at the time of the call, and none once the plug-in object is gone.
    WindowTools{scope, mirrors_, [weak] {
                    auto self = weak.lock();
                    return self ? self->tabs_ : LiveTabs{};
                }}
        .registerTools();
}

void Reflector::deactivate() { tabs_.clear(); }

vexo::PluginView Reflector::windowTab(const std::shared_ptr<vexo::TabContext>& tab) {
    std::shared_ptr<MirrorTab> controller = MirrorTab::make(tab, mirrors_);
    const vexo::UUID id = tab->tab().id;
    tabs_[id] = controller;
    // Closing the tab disposes its scope: the poll and the mirror end there, and so does the entry.
    tab->scope()->onDispose([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) self->tabs_.erase(id);
    });
    // The view's function shares ownership of the controller, so erasing the registry entry does
    // not by itself destroy it.
    return vexo::PluginView::nativeView([controller] { return controller->view(); });
}

void Reflector::openApp() {
    if (!scope_) return;
    chooseApp(*scope_, [weak = weak_from_this()](std::optional<vexo::URL> app) {
        auto self = weak.lock();
        // The panel may be answered much later, so the scope is checked again here.
        if (!self || !app || !self->scope_) return;
        self->scope_->task([weak, app = *app]() -> vexo::rt::Task<void> {
            auto self = weak.lock();
            if (!self) co_return;
            std::shared_ptr<vexo::PluginScope> scope = self->scope_;
            std::shared_ptr<MirrorServices> mirrors = self->mirrors_;
            // Lets go of the plug-in object before the wait, so that a slow launch does not keep
            // it alive; the scope and services held above are all that the rest needs.
            self.reset();
            try {
                vexo::rt::Task<MirrorWindow> launching = mirrors->launch(app, false);
                MirrorWindow window = co_await std::move(launching);
                // With a window in its state the new tab starts out mirroring instead of picking.
                // The name is left empty so that the title follows the window.
                MirrorState state{std::nullopt, window, app.path()};
                scope->workspace()->openTab(scope->qualify("window"), state.encoded(), TabPlacement::focusedPane);
            } catch (const vexo::WindowMirrors::LaunchError& error) {
                scope->log("mirror.open_app", error.description());
                vexo::showAlert(*scope, vexo::Alert{.message = error.description()});
            }
        });
    });
}

}  // namespace reflector
