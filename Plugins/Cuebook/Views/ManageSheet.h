#pragma once

// The libraries sheet of the library window: the "Libraries" and "Clone a Repo" panes where the
// window is, so managing libraries never leaves it. Shown while the window's state says so. Main
// thread.

#include "UI/View.h"

#include <memory>

namespace cuebook {

class LibraryState;
class PromptStore;

struct ManageSheet {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;

    ManageSheet(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state)
        : store(std::move(store)), state(std::move(state)) {}
    vexo::ui::View body() const;
};

}  // namespace cuebook
