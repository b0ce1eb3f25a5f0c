#pragma once

// One run: a header with its state, start, running time and how it started, then a card per step
// in the order the steps started. A step card shows the step's state, kind, name, its start
// relative to the run and its duration, a button to its agent session, its note and its output,
// collapsed to three lines when long and finished well. Time texts redraw once a second, nothing
// else. Main thread.

#include "Model/Run.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string_view>

namespace vexo::clockwork {

class AutomationStore;

// Whether an output is long: over 300 characters, or more than 3 pieces split at line feeds.
bool isLongOutput(std::string_view output);

struct RunDetail {
    std::shared_ptr<AutomationStore> store;
    Run run;

    RunDetail(std::shared_ptr<AutomationStore> store, Run run) : store(std::move(store)), run(std::move(run)) {}
    ui::View body() const;
};

// Equal cards skip their body: the run detail draws them again only when their step changed, and
// the once-a-second redraw reaches only their time texts.
struct StepCard {
    std::shared_ptr<AutomationStore> store;
    // When the run the step belongs to began: the zero of the step's offset. Only that of the run,
    // so a card holds no copy of the other steps' outputs.
    Date runDate;
    Run::Step step;
    bool compact = false;
    ui::State<std::optional<bool>> open;  // unset: the card follows its default

    StepCard(std::shared_ptr<AutomationStore> store, const Run& run, Run::Step step, bool compact)
        : store(std::move(store)), runDate(run.date), step(std::move(step)), compact(compact) {}
    ui::View body() const;

    // `open` is state of the card's place.
    friend bool operator==(const StepCard& a, const StepCard& b) {
        return a.store == b.store && a.runDate == b.runDate && a.step == b.step && a.compact == b.compact;
    }
};

}  // namespace vexo::clockwork
