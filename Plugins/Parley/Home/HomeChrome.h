#pragma once

// The chrome around every page the chat plug-in puts in a tab (`HomeChrome`): the page on the
// content background, and over it the two thread dialogs the threads sidebar starts through the
// store, the rename card (`Modal` around the rename field) while `ChatStore::renaming` holds a
// thread and the delete confirmation while `ChatStore::deleting` does. Every page with the chrome
// follows the same store fields, so each shows the dialogs. Main thread.

#include "UI/View.h"

#include <functional>
#include <memory>

namespace vexo::parley {

class ChatStore;

struct HomeChrome {
    std::shared_ptr<ChatStore> store;
    std::function<ui::View()> content;

    ui::View body() const;
};

// A centred card over a dimmed backdrop; a click on the backdrop and Escape call `dismiss`.
struct Modal {
    std::function<void()> dismiss;
    std::function<ui::View()> content;

    ui::View body() const;
};

}  // namespace vexo::parley
