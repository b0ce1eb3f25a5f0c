#pragma once

// Keyboard focus of text fields, tied to a boolean (`View::focused`): a field whose binding reads
// true takes the focus when it is evaluated; the field taking the focus (the person clicking or
// typing into it) writes true, and the field losing it writes false. One field of a hosting view
// has the focus at a time. Main thread.

#include "UI/Environment.h"
#include "UI/State.h"

#include <memory>

namespace vexo::ui {

// What `View::focused` leaves in the environment for the text fields inside; compared by identity.
struct FocusBinding {
    std::shared_ptr<const Binding<bool>> isFocused;
    friend bool operator==(const FocusBinding& a, const FocusBinding& b) { return a.isFocused == b.isFocused; }
};
extern const EnvironmentKey<FocusBinding> focusBindingKey;

}  // namespace vexo::ui
