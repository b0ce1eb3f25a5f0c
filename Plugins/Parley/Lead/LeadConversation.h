#pragma once

// The lead conversation of a project's page, as `LeadSection` draws it outside a column: the
// toolbar, a card with the thread's last few exchanges (three user turns at first, three more per
// "Show earlier"), the prompt the agent waits on, the error line and the composer, which keeps its
// draft under the project ("lead:" and the path). Its view state belongs to its place in the
// section, so a new lead thread keeps the exchanges shown and the composer's text. Main thread.

#include "Home/RowCache.h"

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexo::parley {

class Chat;
class ChatStore;

struct LeadConversation {
    // Exchanges shown at first, and added by each "Show earlier".
    static constexpr int step = 3;
    // Rows shown of a thread without user rows.
    static constexpr int tail = 6;

    // The display rows of one thread: a new thread gets new rows, whatever its feed's version.
    struct ThreadRows {
        std::string thread;
        RowCache cache;
    };

    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;
    std::string project;

    ui::State<std::shared_ptr<ThreadRows>> rows{std::make_shared<ThreadRows>()};
    ui::State<std::optional<std::string>> folder{std::nullopt};
    ui::State<int> exchanges{step};

    ui::View body() const;

private:
    ui::View conversation() const;
};

// The focus request handed to the project's lead composer: the lead store's focus tick while the
// project is the one whose lead was asked for last, else 0.
std::int64_t leadFocusSignal(const ChatStore& store, const std::string& project);

}  // namespace vexo::parley
