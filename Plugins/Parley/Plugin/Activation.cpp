// The chat plug-in's activation: the store and what the plug-in registers with the host.

#include "Plugin/Activation.h"

#include "Lead/LeadSection.h"
#include "Lead/LeadStore.h"
#include "Sidebar/ChatSidebar.h"
#include "Store/ChatStore.h"
#include "Tabs/ChatTabView.h"

#include "Kit/KeyBinding.h"
#include "Kit/PluginScope.h"
#include "Kit/Launch.h"
#include "Kit/PluginView.h"
#include "Kit/ProjectSections.h"
#include "Kit/TabContext.h"
#include "Kit/ViewPoint.h"
#include "Kit/Workspace.h"

namespace vexo::parley {

namespace {

// Tabs of the type the transcript plug-in once had; their state is a thread tab's.
constexpr std::string_view retiredTranscriptTab = "transcript.transcript";
// The project tab this plug-in once had; project pages replaced it.
constexpr std::string_view retiredProjectTab = "chat.project";

}  // namespace

// The order matters: the store comes first, then its disposal, then the registrations that use it,
// and last the changes to tabs that are already open. The caller may drop the returned pointer,
// since the disposal closure owns the store until the scope is disposed.
std::shared_ptr<ChatStore> activateChat(const std::shared_ptr<PluginScope>& scope) {
    std::shared_ptr<ChatStore> store = ChatStore::make(scope);
    // Registered before the registrations below, so it runs after they are undone; the store's own
    // observers, registered while it was made, go last.
    scope->onDispose([store] { store->stopAll(); });

    // The registrations hold the store weakly (the disposal above keeps it); a view made holds it.
    std::weak_ptr<ChatStore> weak = store;
    // Once the store is gone the panel draws an empty view instead of failing.
    scope->sidebarPanel("threads", SidebarSide::left, "Threads", "bubble.left.and.bubble.right", -100,
                        PluginView(std::function<ui::View()>([weak] {
                            auto self = weak.lock();
                            return self ? ui::View(ChatSidebar(self)) : ui::View();
                        })));
    // The store is locked when the tab's view is made, not on each drawing; from then on the inner
    // closure owns both the store and the tab context.
    scope->tabType("chat", "Thread", "bubble.left", false, true, [weak](std::shared_ptr<TabContext> tab) {
        auto self = weak.lock();
        if (!self) return PluginView();
        return PluginView(std::function<ui::View()>([self, tab] { return chatTab(self, tab); }));
    });
    scope->tabType("new", "New Thread", "square.and.pencil", true, false, [weak](std::shared_ptr<TabContext> tab) {
        auto self = weak.lock();
        if (!self) return PluginView();
        // Called once per tab, outside the view closure, so drawing the view again reuses the
        // captured folder and does not ask for the tab's state a second time.
        const std::optional<std::string> folder = takeNewTabState(*self, *tab);
        return PluginView(std::function<ui::View()>([self, folder] { return newChatTab(self, folder); }));
    });
    scope->replace(ViewPoint::stageEmpty, "newChat", 0, [weak](const ViewPointContext&) {
        auto self = weak.lock();
        if (!self) return PluginView();
        return PluginView(std::function<ui::View()>([self] { return emptyStageForm(self); }));
    });

    std::shared_ptr<WorkspaceAccess> workspace = scope->workspace();
    // What the observer registration returns is handed to `onDispose`, so observing ends with the
    // scope. It is in place before the tabs below are replaced or closed, so a focus change they
    // cause can reach the store.
    scope->onDispose(workspace->observeFocusedTab([weak](const std::optional<TabInfo>& tab) {
        if (auto self = weak.lock()) self->focusedTabChanged(tab);
    }));
    // The stored state is passed on unchanged under the same tab id's replacement, so a thread
    // that was open stays open.
    for (const OpenTab& tab : workspace->openTabs(std::string(retiredTranscriptTab)))
        workspace->replaceTab(tab.info.id, std::string(ChatStore::chatTab), tab.state);
    for (const OpenTab& tab : workspace->openTabs(std::string(retiredProjectTab))) workspace->closeTab(tab.info.id);

    // Asked for each launch with that launch's thread; a thread without lead instructions gets
    // nothing added.
    scope->launchContributor("role", 0, [weak](const LaunchInfo& launch) -> std::optional<LaunchAdditions> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        std::optional<std::string> instructions = self->leads->instructions(launch.thread.rawValue);
        if (!instructions) return std::nullopt;
        return LaunchAdditions{.instructions = std::move(instructions)};
    });
    // The predicate accepts every project, so the section is not limited to projects that already
    // have a lead.
    scope->projectSection(
        "lead", "Lead", 0, ProjectSection::Placement::side, [](const std::string&) { return true; },
        [weak](const std::string& project) {
            auto self = weak.lock();
            if (!self) return ui::View();
            return ui::View(LeadSection{.store = self, .project = project});
        });
    // The null argument stands where "toggleTerminal" passes its condition, so this command has
    // none.
    scope->command("lead", "Talk to Lead", KeyBinding::parse("shift+cmd+o"), MenuLocation::window, nullptr, [weak] {
        if (auto self = weak.lock()) self->talkToLead();
    });
    // The condition and the action each lock the store anew, because it may go away between the
    // two; without a store the condition is false.
    scope->command("toggleTerminal", "Toggle Terminal View", KeyBinding::parse("ctrl+`"), MenuLocation::view,
                   [weak] {
                       auto self = weak.lock();
                       return self && self->canToggleTerminal();
                   },
                   [weak] {
                       if (auto self = weak.lock()) self->toggleTerminal();
                   });
    // Registered with a key but no menu location, unlike the two commands above.
    scope->command("newChat", "New Thread", KeyBinding::parse("cmd+n"), std::nullopt, nullptr, [weak] {
        if (auto self = weak.lock()) self->newChat(std::nullopt);
    });
    return store;
}

}  // namespace vexo::parley
