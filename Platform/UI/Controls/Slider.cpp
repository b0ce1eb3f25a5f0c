// The slider: a capsule track filled up to the knob in the accent colour, the knob a white circle;
// a drag or a click on it sets the value, each bracketed by the editing calls.

#include "UI/Slider.h"

#include "UI/Accessibility.h"
#include "UI/Gestures.h"
#include "UI/Shape.h"
#include "UI/SizeReader.h"
#include "UI/Views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vexo::ui {

namespace {

// Maps between a value in the bounds and the position of a knob on a track. For drawing,
// fractionOf turns the value into a share of the knob's travel; for input, sliderValue turns a
// pointer position back into a value, rounded to the step. Drags and taps both go through moveTo,
// which opens the edit if needed and writes the value, and then through end, which closes it.
constexpr double knob = 18;
constexpr double trackHeight = 4;
// The width a track takes where nothing bounds it.
constexpr double standardWidth = 160;

double fractionOf(const Slider& slider, double value) {
    const double span = slider.bounds.upper - slider.bounds.lower;
    // Written as a negation so that a NaN span also gives 0, along with empty and reversed bounds.
    if (!(span > 0)) return 0;
    return std::clamp((value - slider.bounds.lower) / span, 0.0, 1.0);
}

std::string valueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// The knob's centre runs from 9 to width - 9, so x is measured from there. With width 118 the
// travel is 100; x = 59 gives 0.5, which in bounds 0 to 10 is 5, and a step of 4 rounds that to 4.
double sliderValue(const Slider& slider, double x, double width) {
    // At least 1, so a track no wider than the knob does not divide by zero.
    const double travel = std::max(1.0, width - knob);
    const double fraction = std::clamp((x - knob / 2) / travel, 0.0, 1.0);
    // Reversed bounds collapse to lower, since std::clamp needs its low limit not above its high
    // one.
    const double lower = slider.bounds.lower, upper = std::max(slider.bounds.lower, slider.bounds.upper);
    double value = lower + fraction * (upper - lower);
    if (slider.step && *slider.step > 0) value = lower + std::round((value - lower) / *slider.step) * *slider.step;
    // Rounding can pass the upper bound: in 0 to 10 with step 4, the far end rounds to 12 and is
    // brought back to 10.
    return std::clamp(value, lower, upper);
}

View Slider::body() const {
    const bool enabled = env().isEnabled;
    const double current = value.get();
    Slider self = *this;
    // Moves the knob to `x`, beginning the edit first when it has not begun.
    auto moveTo = [self](double x, double width) {
        if (!self.editing.get()) {
            self.editing.set(true);
            if (self.onEditingChanged) self.onEditingChanged(true);
        }
        const double next = sliderValue(self, x, width);
        // Movement within one step writes nothing.
        if (next != self.value.get()) self.value.set(next);
    };
    auto end = [self] {
        // Without an open edit there is nothing to close, so onEditingChanged(false) is not sent.
        if (!self.editing.get()) return;
        self.editing.set(false);
        if (self.onEditingChanged) self.onEditingChanged(false);
    };
    return WidthReader([=](double offered) {
               // An infinite or zero offer would give no usable track.
               const double width = std::isfinite(offered) && offered > 0 ? offered : standardWidth;
               // The knob's left edge, not its centre: at width 160 and half way it is 71, and the
               // fill reaches 71 + 9 = 80.
               const double position = fractionOf(self, current) * std::max(0.0, width - knob);
               const Color accent = Color::system(SystemColor::controlAccent);
               View track = ZStack({.alignment = Alignment::leading()},
                                   {Capsule().fill(Color::system(SystemColor::separator)).frame({.height = trackHeight}),
                                    Capsule().fill(accent).frame({.width = position + knob / 2, .height = trackHeight}),
                                    Circle()
                                        .fill(Color::system(SystemColor::white))
                                        .overlay(Circle().strokeBorder(Color::black().withAlpha(0.18), 0.5))
                                        .shadow(Color::black().withAlpha(0.2), 1.5, 0, 0.5)
                                        .frame({.width = knob, .height = knob})
                                        .offset(position, 0)});
               return std::move(track)
                   .frame({.height = knob + 4, .maxWidth = std::numeric_limits<double>::infinity(),
                           .alignment = Alignment::leading()})
                   .contentShape(Rectangle())
                   .gesture(DragGesture{.minimumDistance = 0,
                                        .onChanged = [moveTo, width](const DragValue& drag) { moveTo(drag.location.x, width); },
                                        .onEnded =
                                            [moveTo, end, width](const DragValue& drag) {
                                                // The release position is applied before the edit
                                                // closes, so the last value is written ahead of
                                                // onEditingChanged(false).
                                                moveTo(drag.location.x, width);
                                                end();
                                            }})
                   .onTapGesture(1, "", [moveTo, end, width](Point at) {
                       moveTo(at.x, width);
                       end();
                   })
                   .opacity(enabled ? 1 : 0.5)
                   .accessibility({.role = Role::slider, .value = valueText(current)});
           })
        .frame({.height = knob + 4, .minWidth = 60, .maxWidth = std::numeric_limits<double>::infinity()});
}

}  // namespace vexo::ui
