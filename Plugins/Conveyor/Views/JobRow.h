#pragma once

// One job of a run, in the runs panel's detail and in the log view's header: the job's mark, name
// and running time (measured to `now` while it runs, none before it starts), and under it one
// indented line per step in the steps' own order. Main thread, inside view bodies.

#include "API/Workflows.h"

#include "Base/Dates.h"
#include "UI/View.h"

namespace vexo::conveyor {

struct JobRow {
    WorkflowJob job;
    base::Date now;

    ui::View body() const;
    friend bool operator==(const JobRow&, const JobRow&) = default;
};

}  // namespace vexo::conveyor
