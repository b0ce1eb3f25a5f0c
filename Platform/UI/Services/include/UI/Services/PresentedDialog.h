#pragma once

// The view of the dialog the front shows: the oldest pending one of `Dialogs::shared()`, or
// nothing. An alert shows its message, its informative text and its buttons in order, each ending
// it; a panel shows its message, where it starts, a field for the path and its cancel and prompt
// buttons (the prompt confirms the path typed, which the panel checks). It follows every change of
// the pending dialogs. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <string>

namespace vexo::ui {

struct PresentedDialog {
    State<std::string> path;
    View body() const;
};

}  // namespace vexo::ui
