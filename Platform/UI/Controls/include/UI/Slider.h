#pragma once

// A slider: a track with a knob that a person drags (or clicks) to pick a number within bounds,
// continuous or in steps. It tells when editing begins (the pointer takes the knob) and ends (the
// pointer lets go), so a caller can keep a draft while the knob moves and write it once at the end.
// It fills the width offered (at least 60 points). Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <optional>

namespace vexo::ui {

struct SliderBounds {
    double lower = 0;
    double upper = 1;
};

// Assistive technologies see one slider element valued by the number. A value outside the bounds
// is drawn at the nearer end and left as it is until the person moves the knob.
struct Slider {
    Binding<double> value;
    SliderBounds bounds;
    std::optional<double> step;  // none: continuous
    // Called with true when editing begins and with false when it ends.
    std::function<void(bool editing)> onEditingChanged;
    State<bool> editing;

    Slider(Binding<double> value, SliderBounds bounds, std::optional<double> step = std::nullopt,
           std::function<void(bool)> onEditingChanged = {})
        : value(std::move(value)), bounds(bounds), step(step), onEditingChanged(std::move(onEditingChanged)) {}
    View body() const;
};

// The value the slider takes for the pointer at `x` on a track `width` points wide: within the
// bounds, on a step when it has one.
double sliderValue(const Slider& slider, double x, double width);

}  // namespace vexo::ui
