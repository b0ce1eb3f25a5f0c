#pragma once

// The simple automation form, the sheet that creates or edits an automation of the simple shape:
// instructions for one Claude agent, its folder and model, one schedule, and the notification
// level. Nothing reaches the store until the person confirms; "Advanced" makes the automation at
// once and opens it in the step editor. The draft starts afresh for every presentation. Main thread.

#include "Model/Automation.h"
#include "Model/SimpleAutomation.h"
#include "Store/AutomationStore.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::clockwork {

struct AutomationForm {
    std::shared_ptr<AutomationStore> store;
    AutomationStore::Editing editing;
    std::function<void()> close;
    ui::State<SimpleAutomation> draft;
    ui::State<Automation::Notify> notify{Automation::Notify::important};
    ui::State<bool> focused{false};

    AutomationForm(std::shared_ptr<AutomationStore> store, AutomationStore::Editing editing, std::function<void()> close);

    // The automation being edited: none for a new form, or when it no longer exists.
    std::optional<Automation> existing() const;
    // The "Runs in" choices: the own folder (""), the focused project, the shown and all projects
    // (bases left out), each once, then a chosen folder that is none of them.
    std::vector<std::string> folders() const;
    void chooseFolder() const;
    void save() const;
    void advanced() const;
    void appeared() const;
    ui::View body() const;

    // A copy of the draft to store: a one-off without a date gets the next time of its minute.
    static SimpleAutomation stored(SimpleAutomation draft, Date now);
};

}  // namespace vexo::clockwork
