#pragma once

// The library window's left column: a header with the plus menu and the search field, the list of
// the prompts that match the search (global instructions under "Global", then per library its
// sections, with a library heading when more than one library shows), and a footer with the
// library menu and, for a repository library, its git menu. Rows carry a context menu, and Delete
// asks to move the selected prompt to the Trash. It keeps nothing: everything comes from the store
// and the window state. Main thread.

#include "Library/Prompt.h"

#include "UI/View.h"

#include <memory>
#include <string>
#include <vector>

namespace cuebook {

class LibraryState;
class PromptStore;

struct PromptSidebar {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;

    PromptSidebar(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state)
        : store(std::move(store)), state(std::move(state)) {}
    vexo::ui::View body() const;

    // The libraries the list shows: all of them, or the one in scope.
    std::vector<PromptLibrary> shownLibraries() const;
    // The Delete command: asks about the selected prompt unless it is global instructions.
    void deleteSelected() const;

private:
    vexo::ui::View header() const;
    vexo::ui::View list() const;
    vexo::ui::View footer() const;
    vexo::ui::View row(const Prompt& prompt) const;
};

// One prompt's row: a symbol for skills and global instructions, and the title.
vexo::ui::View PromptRow(const Prompt& prompt, bool selected);
// The heading over one library's sections while several libraries show.
vexo::ui::View LibraryHeading(const PromptLibrary& library);

}  // namespace cuebook
