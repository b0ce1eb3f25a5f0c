#pragma once

// The runs of one automation: a list of the live run and the stored ones, newest first, beside the
// detail of the picked run (the first when none is picked or the pick is gone). The picked run
// belongs to the owner. Main thread.

#include "Model/Run.h"

#include "UI/State.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace vexo::clockwork {

class AutomationStore;

struct RunsView {
    std::shared_ptr<AutomationStore> store;
    std::optional<Run> live;
    std::vector<Run> runs;  // stored, oldest first
    ui::Binding<std::optional<UUID>> picked;

    RunsView(std::shared_ptr<AutomationStore> store, std::optional<Run> live, std::vector<Run> runs,
             ui::Binding<std::optional<UUID>> picked)
        : store(std::move(store)), live(std::move(live)), runs(std::move(runs)), picked(std::move(picked)) {}

    // The live run, then the stored ones newest first without the live one's id.
    std::vector<Run> listed() const;
    ui::View body() const;
};

// One run in the list: its state mark, its start, and a status line redrawn every second.
struct RunRow {
    Run run;

    explicit RunRow(Run run) : run(std::move(run)) {}
    ui::View body() const;
};

}  // namespace vexo::clockwork
