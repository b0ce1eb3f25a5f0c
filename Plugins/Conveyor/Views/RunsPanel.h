#pragma once

// The "Runs" sidebar section's content for the repository in focus: a header (the repository, a
// link to its runs in the browser, the branch, and "live" or when it was last updated), the
// model's last error, the followed run's detail (its heading, Log, Cancel or Re-run and Open in
// Browser, a note while no job has started, its jobs), and one row per recent run, the followed
// one highlighted. The service's texts are shown as text only. It owns no state: it reads the runs
// model and calls it. Main thread.

#include "UI/View.h"

#include <memory>

namespace vexo::conveyor {

class RunsModel;

struct RunsPanel {
    // Held weakly: the model holds its scope, which holds the host that holds this view.
    std::weak_ptr<RunsModel> model;

    ui::View body() const;
};

}  // namespace vexo::conveyor
