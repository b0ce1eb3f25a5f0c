// The prompt library plug-in's activation: the store, the window state, the library window and
// its commands, route and settings panes.

#include "Cuebook.h"

#include "Library/PromptStore.h"
#include "Settings/ClonePane.h"
#include "Settings/LibrariesPane.h"
#include "Views/LibraryState.h"
#include "Views/LibraryView.h"

#include "Kit/PluginScope.h"
#include "Kit/PluginWindow.h"

namespace cuebook {

// Wires one store and one window state into everything the plug-in registers with its scope. The
// window's view closure holds both strongly, while the handlers, commands, route and settings
// panes hold them weakly and do nothing, or give an empty view, once they are gone. Opening goes
// through one shared closure, used by the command, the route, the libraries pane and the
// new-prompt command.
void Cuebook::activate(std::shared_ptr<vexo::PluginScope> scope) {
    std::shared_ptr<PromptStore> store = PromptStore::make(scope);
    auto state = std::make_shared<LibraryState>(store);
    std::weak_ptr<vexo::PluginScope> weakScope = scope;
    // Libraries are managed in a sheet of the library window, where the person is: the settings
    // are another window's (on a web front, another page's).
    state->manage = [weakState = std::weak_ptr<LibraryState>(state)] {
        // The closure is stored in the state itself, so a strong capture would be a cycle that
        // keeps the state alive for good.
        if (auto held = weakState.lock()) held->managing.set(true);
    };
    store_ = store;
    std::weak_ptr<Cuebook> weak = weak_from_this();
    scope->onDispose([weak] {
        if (auto self = weak.lock()) self->store_.reset();
    });

    std::shared_ptr<vexo::PluginWindow> window =
        scope->window("library", "Prompt Library", {.size = {980, 680}, .minSize = {640, 400}, .hidesTitleBar = true},
                      vexo::PluginView([store, state] { return vexo::ui::View(LibraryView(store, state)); }));
    std::weak_ptr<LibraryState> weakState = state;
    window->onClose([weakState] {
        if (auto held = weakState.lock()) held->leave();
    });
    window->onResignKey([weakState] {
        // flush is empty until an editor has been built, so it is tested before the call.
        if (auto held = weakState.lock(); held && held->flush) held->flush();
    });

    std::weak_ptr<PromptStore> weakStore = store;
    std::weak_ptr<vexo::PluginWindow> weakWindow = window;
    auto show = [weakStore, weakWindow, weakScope] {
        // Reloading comes before showing, so the window opens on what the reload took in.
        if (auto held = weakStore.lock()) held->reload();
        if (auto shown = weakWindow.lock()) shown->show();
        if (auto held = weakScope.lock()) held->log("show", "");
    };

    scope->command("show", "Prompt Library", std::nullopt, std::nullopt, {}, show);
    scope->urlRoute("library", [show](const vexo::URL&) { show(); });
    scope->settingsPane("libraries", "Libraries", 0, [weakStore, show] {
        auto held = weakStore.lock();
        return held ? vexo::ui::View(LibrariesPane(held, show)) : vexo::ui::View();
    });
    scope->settingsPane("clone", "Clone a Repo", 1, [weakStore] {
        auto held = weakStore.lock();
        return held ? vexo::ui::View(ClonePane(held)) : vexo::ui::View();
    });
    scope->command("new", "New Prompt", std::nullopt, std::nullopt, {}, [show, weakState] {
        show();
        // Runs after show(), so the new prompt is begun once the store has been told to reload and
        // the window to appear.
        if (auto held = weakState.lock()) held->newPrompt(std::nullopt, std::nullopt);
    });
}

}  // namespace cuebook
