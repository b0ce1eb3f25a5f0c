#pragma once

// The chat plug-in's two tab views: a thread tab "chat.chat" (`ChatTabView`), the thread's page in
// the page chrome, titled after the thread and retitled whenever the store raises `titles`; and a
// new-thread tab "chat.new" (`NewChatTabView`), the new-thread view in the chrome, starting in a
// folder. A picture of the thread opens in a new pane to the right. `chatTab` and `newChatTab` read a tab's saved state and make its view; a new-thread tab's
// prompt goes into the new-thread draft once and leaves the state. Main thread.

#include "Pictures/PictureTile.h"

#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo {
class TabContext;
}

namespace vexo::parley {

class ChatStore;

struct ChatTabView {
    static constexpr std::size_t titleLength = 60;

    std::shared_ptr<ChatStore> store;
    std::shared_ptr<TabContext> tab;
    std::string thread;
    // Opens a picture of the thread in a pane split off to the right; made once per tab, as the
    // pictures tell it apart by identity.
    OpenPictureInPane openInPane;

    ui::View body() const;
    // Hands the thread's title to the tab: "Lead" for a project's lead thread, else its known title,
    // the first line of the prompt it started with, or "New thread".
    void retitle() const;
};

struct NewChatTabView {
    std::shared_ptr<ChatStore> store;
    std::optional<std::string> folder;

    ui::View body() const;
};

// The view of a "chat.chat" tab: the thread of its state, the empty id when it has none.
ui::View chatTab(const std::shared_ptr<ChatStore>& store, const std::shared_ptr<TabContext>& tab);
// Reads a "chat.new" tab's state once, as the tab is built: a prompt in it becomes the new-thread
// draft, leaves the saved state and asks the composer to take the focus. Gives the state's folder.
std::optional<std::string> takeNewTabState(ChatStore& store, TabContext& tab);
// The view of a "chat.new" tab in `folder`, else, as its content is built, the focused project's.
ui::View newChatTab(const std::shared_ptr<ChatStore>& store, const std::optional<std::string>& folder);
// The form on the empty stage: the store's new-thread folder, else the focused project's.
ui::View emptyStageForm(const std::shared_ptr<ChatStore>& store);

}  // namespace vexo::parley
