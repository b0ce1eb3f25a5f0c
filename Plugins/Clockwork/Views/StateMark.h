#pragma once

// The mark of a run's or a step's state, the same wherever runs are listed: a mini spinner while
// running, a yellow raised hand while waiting, a green check when done, a red cross when failed,
// each 14 points wide. Symbols take their size from the font around. Main thread.

#include "Model/Run.h"

#include "UI/View.h"

namespace vexo::clockwork {

struct StateMark {
    Run::State state;

    explicit StateMark(Run::State state) : state(state) {}
    ui::View body() const;
};

}  // namespace vexo::clockwork
