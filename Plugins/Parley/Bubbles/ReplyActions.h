#pragma once

// The copy button and the small menu under an agent reply that ends a turn: copy the reply, show
// the thread's terminal, copy the session id. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>

namespace vexo::parley {

class Chat;
class ChatStore;

struct ReplyActions {
    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    std::string text;
    ui::State<bool> copied{false};

    ui::View body() const;
};

}  // namespace vexo::parley
