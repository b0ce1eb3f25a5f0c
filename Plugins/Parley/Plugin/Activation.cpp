// The chat plug-in's activation: the store and what the plug-in registers with the host.

#include "Plugin/Activation.h"

#include "Store/ChatStore.h"

#include "Kit/KeyBinding.h"
#include "Kit/PluginScope.h"
#include "Kit/Workspace.h"

namespace vexo::parley {

namespace {

// Tabs of the type the transcript plug-in once had; their state is a thread tab's.
constexpr std::string_view retiredTranscriptTab = "transcript.transcript";
// The project tab this plug-in once had; project pages replaced it.
constexpr std::string_view retiredProjectTab = "chat.project";

}  // namespace

std::shared_ptr<ChatStore> activateChat(const std::shared_ptr<PluginScope>& scope) {
    std::shared_ptr<ChatStore> store = ChatStore::make(scope);
    // Registered before the registrations below, so it runs after they are undone; the store's own
    // observers, registered while it was made, go last.
    scope->onDispose([store] { store->stopAll(); });

    std::shared_ptr<WorkspaceAccess> workspace = scope->workspace();
    std::weak_ptr<ChatStore> weak = store;
    scope->onDispose(workspace->observeFocusedTab([weak](const std::optional<TabInfo>& tab) {
        if (auto self = weak.lock()) self->focusedTabChanged(tab);
    }));
    for (const OpenTab& tab : workspace->openTabs(std::string(retiredTranscriptTab)))
        workspace->replaceTab(tab.info.id, std::string(ChatStore::chatTab), tab.state);
    for (const OpenTab& tab : workspace->openTabs(std::string(retiredProjectTab))) workspace->closeTab(tab.info.id);

    scope->command("toggleTerminal", "Toggle Terminal View", KeyBinding::parse("ctrl+`"), MenuLocation::view,
                   [weak] {
                       auto self = weak.lock();
                       return self && self->canToggleTerminal();
                   },
                   [weak] {
                       if (auto self = weak.lock()) self->toggleTerminal();
                   });
    scope->command("newChat", "New Thread", KeyBinding::parse("cmd+n"), std::nullopt, nullptr, [weak] {
        if (auto self = weak.lock()) self->newChat(std::nullopt);
    });
    return store;
}

}  // namespace vexo::parley
