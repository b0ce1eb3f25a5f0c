#pragma once

// The place the message composer takes below a thread page: what the page hands it (the store,
// the thread, the folder binding, the placeholder, whether it shows the project tab, the focus
// signal). Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexo::parley {

class Chat;
class ChatStore;

struct ComposerPlace {
    std::shared_ptr<ChatStore> store;
    std::shared_ptr<Chat> chat;  // none for a new thread
    ui::Binding<std::optional<std::string>> folder;
    std::string placeholder;
    bool showsProjectTab = true;
    std::int64_t focusSignal = 0;
};

// The composer's view for the place; identified as "composer".
ui::View composerSlot(const ComposerPlace& place);

}  // namespace vexo::parley
