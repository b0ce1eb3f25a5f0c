#pragma once

// The new-thread page: a large heading that asks what to build (in the chosen project, or in the
// folder) above the message composer, whose first message starts the thread in the folder. The
// folder is view state, started from the tab's folder; the tab gives the view a new identity for
// another folder. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::parley {

class ChatStore;

struct NewChatView {
    std::shared_ptr<ChatStore> store;
    ui::State<std::optional<std::string>> folder;

    NewChatView(std::shared_ptr<ChatStore> store, std::optional<std::string> initialFolder)
        : store(std::move(store)), folder(std::move(initialFolder)) {}

    ui::View body() const;

    // "What should we build?", or with a folder "What should we build in " and the name of the
    // deepest project that holds it (else the folder's last component) and "?".
    static std::string heading(const ChatStore& store, const std::optional<std::string>& folder);
};

}  // namespace vexo::parley
