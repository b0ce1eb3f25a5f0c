#pragma once

// A stepper: a label beside a pair of arrows that step a whole number up or down within bounds.
// The arrow that would leave the bounds is disabled. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <cstdint>

namespace vexo::ui {

struct StepperRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    std::int64_t step = 1;
};

// Assistive technologies see the arrows as one stepper element valued by the number; the arrows are
// the buttons "Increment" and "Decrement". A value outside the bounds steps back inside them.
struct Stepper {
    View label;
    Binding<std::int64_t> value;
    StepperRange range;

    Stepper(View label, Binding<std::int64_t> value, StepperRange range)
        : label(std::move(label)), value(std::move(value)), range(range) {}
    View body() const;
};

}  // namespace vexo::ui
