#pragma once

// The whole content of the prompt library window: the sidebar at a fixed width beside the selected
// prompt's detail (or the empty state) on a card, with ⌘N, the delete confirmation, the
// "Couldn't do that" alert, the commit sheet and the rule that selects a first prompt when nothing
// is selected. It keeps nothing of its own. Main thread.

#include "UI/View.h"

#include <memory>

namespace vexo {
struct Appearance;
}

namespace cuebook {

class LibraryState;
class PromptStore;

struct LibraryView {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;

    LibraryView(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state)
        : store(std::move(store)), state(std::move(state)) {}
    vexo::ui::View body() const;

    // With nothing selected: the first global instructions, else the first prompt, else nothing.
    void pickFirst() const;

private:
    vexo::ui::View empty() const;
    vexo::ui::View detail() const;
};

// The view on the theme's rounded card, with its border.
vexo::ui::View card(vexo::ui::View view, const vexo::Appearance& a);

}  // namespace cuebook
