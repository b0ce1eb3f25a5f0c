#pragma once

// The threads sidebar: the panel of the window's left sidebar that lists the person's agent
// threads for the focused project (all of them when none is focused), below that project's lead
// row. A button at its head starts a new thread; threads whose agent waits on the person are lifted into "Needs you"; the others
// follow newest first under "Threads", at most `recentLimit` of them until "Show more" raises it.
// Everything shown is read from the store and every action goes to it. Main thread.

#include "Store/ChatItem.h"

#include "UI/State.h"
#include "UI/View.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vexo::parley {

class ChatStore;

struct ChatSidebar {
    // Rows of "Threads" shown at first, and added by each "Show more".
    static constexpr std::size_t rowsPerPage = 40;

    std::shared_ptr<ChatStore> store;
    ui::State<std::size_t> recentLimit{rowsPerPage};

    explicit ChatSidebar(std::shared_ptr<ChatStore> store) : store(std::move(store)) {}

    ui::View body() const;

private:
    // The "Threads" section over the store's scoped items less the waiting ones: its header, the
    // empty text, the rows and "Show more", as children of the sidebar's list.
    std::vector<ui::View> threads(const std::vector<const ChatItem*>& items, const std::set<std::string>& excluding) const;
    bool isSelected(const ChatItem& item) const;
};

}  // namespace vexo::parley
