#pragma once

// The settings pane "Libraries": one row per library with its name (renamed in place), its remote
// or path and a menu to rename, reveal or remove it; buttons that add a folder and open the library
// window; and the "Couldn't do that" alert while the store holds an error. Main thread.

#include "Base/Uuid.h"
#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cuebook {

class PromptStore;
struct PromptLibrary;

struct LibrariesPane {
    std::shared_ptr<PromptStore> store;
    std::function<void()> open;
    // The library whose name is being edited, and the text of its field.
    vexo::ui::State<std::optional<vexo::UUID>> renaming;
    vexo::ui::State<std::string> name;

    LibrariesPane(std::shared_ptr<PromptStore> store, std::function<void()> open)
        : store(std::move(store)), open(std::move(open)) {}
    vexo::ui::View body() const;

    void startRenaming(const PromptLibrary& library) const;
    // Return in the field: a name with more than spaces and tabs replaces the library's name as typed.
    void commitRename() const;
    // "Add Folder…": a folder chosen in the open panel becomes a library.
    void addFolder() const;

private:
    vexo::ui::View row(const PromptLibrary& library) const;
};

}  // namespace cuebook
