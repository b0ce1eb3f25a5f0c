#pragma once

// One row of the automations index: the simple or advanced icon tile, the name, the one-line when
// text, a spinner for a live run or a mark for a failed last run, "Paused", and a chevron. A click
// opens the automation; the context menu runs, pauses or resumes, exports and asks to delete it.
// Also the when text the row and the detail header share. Main thread.

#include "Model/Automation.h"
#include "Model/Run.h"
#include "Model/SimpleAutomation.h"

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::clockwork {

class AutomationStore;

// The one-line when text of an automation with its stored runs (oldest first), given its simple
// form (nothing: advanced) and its next due time as read once by the caller.
std::string when(const Automation& automation, const std::optional<SimpleAutomation>& simple, std::optional<Date> due,
                 const std::vector<Run>& runs, Date now);
// The same, reading the simple form and the due time itself.
std::string when(const Automation& automation, const std::vector<Run>& runs, Date now);

struct IndexRow {
    std::shared_ptr<AutomationStore> store;
    Automation automation;
    bool last = false;
    std::function<void()> remove;  // asks for the automation to be deleted
    // Read once per redraw of the index.
    std::optional<SimpleAutomation> simple;
    std::optional<Date> due;
    ui::State<bool> hovering{false};

    ui::View body() const;
};

}  // namespace vexo::clockwork
