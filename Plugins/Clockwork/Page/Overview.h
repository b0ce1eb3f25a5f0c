#pragma once

// The overview of a simple automation: its instructions in an editor that writes through as the
// person types, its schedule as labelled rows, and its runs as lines, the live one first. A run
// line opens the thread of the run's agent session when it has one. Main thread.

#include "Model/Automation.h"
#include "Model/Run.h"
#include "Model/SimpleAutomation.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo::clockwork {

class AutomationStore;

struct Overview {
    std::shared_ptr<AutomationStore> store;
    Automation automation;
    SimpleAutomation simple;
    ui::State<std::string> instructions;

    Overview(std::shared_ptr<AutomationStore> store, Automation automation, SimpleAutomation simple)
        : store(std::move(store)), automation(std::move(automation)), simple(std::move(simple)) {}
    ui::View body() const;

    // Writes an edit of the instructions through to the store: nothing for the stored text or a
    // blank one, or when the automation is gone; a name that was the old title follows the new one.
    static void write(AutomationStore& store, const Automation& automation, const SimpleAutomation& simple,
                      const std::string& text, Date now);
};

// The first line of a run's detail text (its agent step's output, else its last step's note),
// split at every kind of line break, empty lines skipped; nothing when there is none.
std::optional<std::string> runDetailLine(const Run& run);

struct RunLine {
    std::shared_ptr<AutomationStore> store;
    Run run;
    bool last = false;
    ui::State<bool> hovering{false};

    ui::View body() const;
};

}  // namespace vexo::clockwork
