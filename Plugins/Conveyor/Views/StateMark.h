#pragma once

// The small mark of a run's, a job's or a step's state: a symbol in the state's theme colour, or a
// spinner for the states that are under way (running, canceling), centred in a square of the
// mark's size plus 3 points so marks of one size line up. Its accessibility label is the state's
// word. Main thread, inside view bodies.

#include "API/RunState.h"

#include "UI/View.h"

#include <string_view>

namespace vexo::conveyor {

struct StateMark {
    RunState state;
    double size = 11;

    // The symbol of every state, the two drawn as spinners included.
    static std::string_view symbol(RunState state);

    ui::View body() const;
    friend bool operator==(const StateMark&, const StateMark&) = default;
};

}  // namespace vexo::conveyor
