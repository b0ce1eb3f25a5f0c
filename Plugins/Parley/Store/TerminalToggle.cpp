// Swapping a thread tab in place with the host's terminal tab of the same thread, and copying text.

#include "Store/ChatStore.h"

#include "Chat/Chat.h"
#include "Store/TabStates.h"

#include "Kit/Pasteboard.h"
#include "Kit/PluginScope.h"
#include "Kit/Workspace.h"

namespace vexo::parley {

// Turns the focused tab from a chat tab into a session tab of the same thread, or back, by
// encoding a new state and replacing the tab under its id. `showTerminal` opens the thread first
// if the route is elsewhere, then toggles. It checks the tab type itself, because toggling a
// session tab would lead away from the terminal.
void ChatStore::showTerminal(const std::string& id) {
    if (route.peek().threadID() != id) open(ChatRoute::thread(id));
    std::optional<TabInfo> tab = scope_->workspace()->focusedTab();
    if (tab && tab->type == chatTab) toggleTerminal();
}

void ChatStore::toggleTerminal() {
    std::shared_ptr<WorkspaceAccess> workspace = scope_->workspace();
    std::optional<TabInfo> tab = workspace->focusedTab();
    if (!tab) return;
    std::optional<Data> state = workspace->state(tab->id);
    if (!state) return;
    if (tab->type == chatTab) {
        std::optional<ChatTabState> shown = decodeTabState<ChatTabState>(state);
        if (!shown) return;
        std::shared_ptr<Chat> model = chat(shown->thread);
        std::optional<std::string> where = model->folder.peek();
        // The folder comes from the first source that has one: the chat, the stored record, the
        // listed item, then the feed's working directory. With none the tab stays as it is, since
        // the mirror's folder is not optional.
        if (!where) {
            if (auto record = meta.peek().find(shown->thread); record != meta.peek().end()) where = record->second.folder;
        }
        if (!where) {
            if (auto listed = item(shown->thread)) where = listed->folder;
        }
        if (!where) where = model->feed.cwd.peek();
        if (!where) return;
        std::optional<std::string> agentName = model->agent();
        if (!agentName) agentName = agent(shown->thread);
        if (!agentName) agentName = "claude";
        SessionTabMirror mirror{shown->thread, *where, model->title(), agentName};
        // For other agents these three fields stay unset.
        if (agentName == "claude") {
            const ChatSettings& settings = model->settings();
            mirror.model = settings.model;
            mirror.permissionMode = settings.permissionMode;
            mirror.effort = settings.effort;
        }
        workspace->replaceTab(tab->id, std::string(sessionTab), encodeJSON(mirror));
    } else if (tab->type == sessionTab) {
        std::optional<SessionTabMirror> mirror = decodeTabState<SessionTabMirror>(state);
        // A session tab the host opened names no agent: the thread's own is the one drawn.
        if (!mirror || !drawn(mirror->agent ? mirror->agent : agent(mirror->thread))) return;
        workspace->replaceTab(tab->id, std::string(chatTab), encodeJSON(ChatTabState{mirror->thread, mirror->folder}));
        // A counter rather than a flag: adding one changes the value on every request, even when
        // the last one was the same.
        focusComposer.set(focusComposer.peek() + 1);
    }
}

bool ChatStore::canToggleTerminal() const {
    std::optional<TabInfo> tab = scope_->workspace()->focusedTab();
    return tab && (tab->type == chatTab || tab->type == sessionTab);
}

void ChatStore::copy(const std::string& text) { copyText(text); }

}  // namespace vexo::parley
