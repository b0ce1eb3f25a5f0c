#pragma once

// The status item of the newest run of the repository in focus: its mark, title, number, state and
// running time, a tooltip naming the repository, branch, commit and trigger; a click opens the
// run's live log to the right. Before the first poll a spinner and "Runs"; with no runs "No runs".
// Nothing while signed out or away from a repository on the service. It only reads the runs model
// and calls it. Main thread.

#include "UI/View.h"

#include <memory>

namespace vexo::conveyor {

class RunsModel;

struct LatestRunItem {
    // Held weakly: the model holds its scope, which holds the host that holds this view.
    std::weak_ptr<RunsModel> model;

    ui::View body() const;
};

}  // namespace vexo::conveyor
