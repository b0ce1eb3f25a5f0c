#pragma once

// The strip above a project's lead conversation (`LeadToolbar`): optionally the title "Lead", the
// lead's activity mark and status line, "Open in Workspace" once the thread has started, and the
// actions menu (the open items, "Start a New Conversation"). It keeps nothing; status and the
// started flag are worked out on every redraw. Main thread.

#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::parley {

class Chat;
class ChatStore;

struct LeadToolbar {
    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    std::string project;
    // Shows the title "Lead": in a column of its own, not above the card.
    bool titled = false;

    ui::View body() const;
};

}  // namespace vexo::parley
