#pragma once

// The library window's right column for the selected prompt: a header with its title, where it
// lives, its token estimate and buttons that copy, reveal and trash it; for global instructions
// the banner about the agents' files; and the editor below. `CommitSheet` is the sheet in which a
// repository library's commit message is confirmed, committed and pushed. Main thread.

#include "Library/Prompt.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>

namespace cuebook {

class LibraryState;
class PromptStore;

struct PromptDetail {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;
    Prompt prompt;
    // Set for 1.2 seconds after "Copy Text".
    vexo::ui::State<bool> copied{false};

    PromptDetail(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state, Prompt prompt)
        : store(std::move(store)), state(std::move(state)), prompt(std::move(prompt)) {}
    vexo::ui::View body() const;

    // The library's name, " · " and the relative path; for global instructions, who loads it.
    std::string location() const;
    void copy() const;

private:
    vexo::ui::View header() const;
};

struct CommitSheet {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;

    CommitSheet(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state)
        : store(std::move(store)), state(std::move(state)) {}
    vexo::ui::View body() const;
    // Commits and pushes with the message as typed, and closes the sheet at once.
    void commit() const;
};

}  // namespace cuebook
