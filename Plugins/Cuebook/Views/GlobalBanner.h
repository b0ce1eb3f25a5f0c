#pragma once

// The strip under the header of a library's global instructions: for each agent whether its
// global instructions file links here, is a copy, is another file or is missing, with a button
// that links it; and, when the library's remote has newer commits, a row that pulls them. The
// states are read afresh on every rebuild, and every install rebuilds it. Main thread.

#include "Library/GlobalTarget.h"
#include "Library/Prompt.h"

#include "Kit/Appearance.h"

#include "UI/Color.h"
#include "UI/View.h"

#include <memory>

namespace cuebook {

class PromptStore;

struct GlobalBanner {
    std::shared_ptr<PromptStore> store;
    Prompt prompt;

    GlobalBanner(std::shared_ptr<PromptStore> store, Prompt prompt) : store(std::move(store)), prompt(std::move(prompt)) {}
    vexo::ui::View body() const;

    // The colour of a target's state icon.
    static vexo::ui::Color color(GlobalTarget::State state, const vexo::Appearance& a);
};

}  // namespace cuebook
