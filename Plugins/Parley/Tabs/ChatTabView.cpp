// The thread and new-thread tabs: their views, the thread tab's title and the reading of their
// saved states.

#include "Tabs/ChatTabView.h"

#include "Activity/OutputsButton.h"
#include "Chat/Chat.h"
#include "Home/ChatView.h"
#include "Home/HomeChrome.h"
#include "Home/NewChatView.h"
#include "Store/ChatStore.h"
#include "Store/TabStates.h"

#include "Kit/Drafts.h"
#include "Kit/ProjectSections.h"
#include "Kit/TabContext.h"
#include "Kit/PluginScope.h"
#include "Kit/TabStates.h"
#include "Kit/Workspace.h"

#include "Transcripts/Lines.h"

#include "UI/Views.h"

namespace vexo::parley {

using namespace ui;

namespace {

// Builds the thread page and the new-thread form, both inside `HomeChrome`. The functions at the
// end turn saved state into plain values, such as a thread id or a folder, and hand them to the
// view structs. A starting prompt takes another way: `takeNewTabState` moves it into the shared
// draft and returns only the folder.
std::optional<std::string> focusedFolder(const ChatStore& store) {
    if (const auto& project = store.focused.peek()) return project->path;
    return std::nullopt;
}

}  // namespace

// The first source that answers wins, so a lead thread is "Lead" even when it has a title of its
// own. A record without a prompt falls through to "New thread".
void ChatTabView::retitle() const {
    std::string title = "New thread";
    if (ProjectLeads::shared()->isLead(thread)) {
        title = "Lead";
    } else if (auto known = store->chat(thread)->title()) {
        title = *known;
    } else if (auto item = store->item(thread)) {
        title = item->title;
    } else if (auto meta = store->meta.peek().find(thread); meta != store->meta.peek().end() && meta->second.prompt) {
        title = transcripts::Lines::firstLine(*meta->second.prompt, titleLength);
    }
    tab->setTitle(title);
}

// The title is set on appearing and again at each change of `titles`. That number is only a
// signal, so the callback ignores both values.
View ChatTabView::body() const {
    const std::shared_ptr<ChatStore> owner = store;
    const std::shared_ptr<Chat> chat = store->chat(thread);
    // The callbacks run after this call has returned, so they hold a copy of the view; the copy
    // shares the store and the tab through its pointers.
    const ChatTabView self = *this;
    // The thread's files, from the page's top corner, clear of the transcript's column.
    return View(HomeChrome{owner,
                           [owner, chat, pane = openInPane] {
                               // The pane opener is set outside the overlay, so it covers the chat
                               // and the outputs button alike.
                               return View(ChatView{.store = owner, .chat = chat})
                                   .overlay(View(OutputsButton{.store = owner}).padding(8), Alignment::topTrailing())
                                   .environment(openPictureInPane, pane);
                           }})
        .onAppear([self] { self.retitle(); })
        .onChange(store->titles.get(), std::function<void(const std::int64_t&, const std::int64_t&)>(
                                           [self](const std::int64_t&, const std::int64_t&) { self.retitle(); }));
}

View NewChatTabView::body() const {
    const std::shared_ptr<ChatStore> owner = store;
    // The folder is also the view's identity: "/src/app" gives "new-/src/app", and no folder gives
    // "new-".
    const std::optional<std::string> start = folder;
    return View(HomeChrome{owner, [owner, start] {
        // Another folder is another view: the new-thread view starts over with its own state.
        return View(NewChatView(owner, start)).id("new-" + start.value_or(""));
    }});
}

View chatTab(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<TabContext>& tab) {
    const std::optional<ChatTabState> state = ChatTabState::decode(tab->state());
    std::shared_ptr<WorkspaceAccess> workspace = tab->scope()->workspace();
    OpenPictureInPane pane{std::make_shared<const std::function<void(const std::string&)>>(
        [workspace](const std::string& path) { workspace->open(URL::fileURL(path), TabPlacement::splitRight); })};
    return View(ChatTabView{store, tab, state ? state->thread : std::string(), std::move(pane)});
}

std::optional<std::string> takeNewTabState(ChatStore& store, TabContext& tab) {
    const std::optional<NewTabState> state = decodeTabState<NewTabState>(tab.state());
    // Without a readable state, neither the draft nor the saved state is touched.
    if (!state) return std::nullopt;
    if (state->prompt && !state->prompt->empty()) {
        // The draft takes the prompt before the saved state lets go of it.
        Drafts::shared()->set(Draft{*state->prompt, {}, std::nullopt, std::nullopt}, std::string(Drafts::newThread));
        std::optional<Data> kept;
        try {
            kept = encodeJSON(NewTabState{state->folder, std::nullopt});
        } catch (const EncodingError&) {
            // The state is cleared instead: a rebuilt tab must not take the prompt again.
        }
        // Normally the folder stays in the saved state. If encoding threw, `kept` is empty, and
        // the folder is still returned below for this build.
        tab.save(kept);
        store.focusComposer.set(store.focusComposer.peek() + 1);
    }
    return state->folder;
}

View newChatTab(const std::shared_ptr<ChatStore>& store, const std::optional<std::string>& folder) {
    return View(NewChatTabView{store, folder ? folder : focusedFolder(*store)});
}

View emptyStageForm(const std::shared_ptr<ChatStore>& store) {
    // The folder is looked up now and stored in the view as a plain value.
    std::optional<std::string> folder = store->newThreadFolder.peek();
    if (!folder) folder = focusedFolder(*store);
    return View(NewChatTabView{store, folder});
}

}  // namespace vexo::parley
