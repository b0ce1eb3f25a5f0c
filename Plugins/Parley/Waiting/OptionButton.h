#pragma once

// One option of a prompt the agent waits on, as a clickable row: its number column, its label
// and detail, filled while the pointer is over it or when it is the recommended choice; and the
// icon and title a waiting card gives a prompt by its kind ("Allow Bash?"). Main thread.

#include "Transcripts/ScreenPrompt.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace vexo::parley {

struct OptionButton {
    transcripts::ScreenPrompt::Option option;
    bool primary = false;
    std::optional<std::string> number;  // none shows the option's own number
    std::function<void()> action;
    ui::State<bool> hover{false};

    ui::View body() const;
};

struct PromptHeading {
    std::string icon;
    std::string title;

    static PromptHeading of(const transcripts::ScreenPrompt& prompt);
    friend bool operator==(const PromptHeading&, const PromptHeading&) = default;
};

}  // namespace vexo::parley
