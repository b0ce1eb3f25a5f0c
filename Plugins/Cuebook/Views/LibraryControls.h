#pragma once

// The library window's small controls: `NewMenu`, the plus menu of the sidebar's header (a new
// prompt where the window state chooses, a new library, or a new prompt in a chosen library or
// section); `LibraryMenu`, the footer's menu that narrows the window to one library; `RepoButton`,
// the footer's menu that shows a repository library's git counts and pulls, pushes or opens the
// commit sheet; and `BarButton`, the borderless symbol button of the prompt detail's header.
// Each reads the theme from `vexoAppearance` and keeps nothing but a hover flag. Main thread.

#include "Library/Prompt.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <string>

namespace cuebook {

class LibraryState;
class PromptStore;

struct NewMenu {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;
    vexo::ui::State<bool> hover{false};

    NewMenu(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state)
        : store(std::move(store)), state(std::move(state)) {}
    vexo::ui::View body() const;
};

struct LibraryMenu {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;

    LibraryMenu(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state)
        : store(std::move(store)), state(std::move(state)) {}
    vexo::ui::View body() const;
};

struct RepoButton {
    std::shared_ptr<PromptStore> store;
    std::shared_ptr<LibraryState> state;
    PromptLibrary library;

    RepoButton(std::shared_ptr<PromptStore> store, std::shared_ptr<LibraryState> state, PromptLibrary library)
        : store(std::move(store)), state(std::move(state)), library(std::move(library)) {}
    vexo::ui::View body() const;
    // "Commit and Push…": the suggested message goes into the sheet, which then opens.
    void commit() const;
};

struct BarButton {
    std::string symbol;
    std::string help;
    std::function<void()> action;
    vexo::ui::State<bool> hover{false};

    BarButton(std::string symbol, std::string help, std::function<void()> action)
        : symbol(std::move(symbol)), help(std::move(help)), action(std::move(action)) {}
    vexo::ui::View body() const;
};

// A divider at half opacity across the whole width it is offered (the frame keeps it spanning its
// column once the opacity wraps it).
vexo::ui::View halfDivider();

}  // namespace cuebook
