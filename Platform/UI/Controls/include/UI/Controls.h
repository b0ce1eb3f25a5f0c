#pragma once

// Controls built from views: an indeterminate spinner, and toggles drawn as a checkbox or as a
// switch. Main thread.

#include "UI/Environment.h"
#include "UI/State.h"
#include "UI/View.h"

#include <string>

namespace vexo::ui {

// An indeterminate progress indicator, a spinner of the control's size (mini 10, small 16, regular
// 32 points); its role is `progressIndicator`.
View ProgressView(ControlSize size = ControlSize::regular);

// The style of the toggles inside a view (`View::toggleStyle`); a checkbox by default.
extern const EnvironmentKey<ToggleStyle> toggleStyleKey;

// A labelled on/off control: a click flips `isOn`. Drawn in the toggle style around it; assistive
// technologies see a check box or a switch, checked while on, labelled by the label's texts.
struct Toggle {
    View label;
    Binding<bool> isOn;

    Toggle(std::string title, Binding<bool> isOn);
    Toggle(View label, Binding<bool> isOn) : label(std::move(label)), isOn(std::move(isOn)) {}
    View body() const;
};

}  // namespace vexo::ui
