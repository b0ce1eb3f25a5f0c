#pragma once

// The settings pane "Clone a Repo": a field for a repository address that clones it into a new
// library, with a spinner while any library's git work runs. The field empties as soon as a clone
// starts; a failed clone shows where the store's errors show. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <string>

namespace cuebook {

class PromptStore;

struct ClonePane {
    std::shared_ptr<PromptStore> store;
    vexo::ui::State<std::string> url;

    explicit ClonePane(std::shared_ptr<PromptStore> store) : store(std::move(store)) {}
    vexo::ui::View body() const;
    // Hands the address as typed to the store (which ignores a blank one) and empties the field.
    void clone() const;
};

}  // namespace cuebook
