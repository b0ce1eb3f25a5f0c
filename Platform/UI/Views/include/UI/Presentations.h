#pragma once

// Content presented over a view while a flag holds, beside the sheet (`View::sheet`): a popover
// that hangs from the view, a confirmation dialog and an alert. Like the sheet, the presented content is a
// layer over the view whose root carries the flag: the person dismissing it (Escape, a click
// outside a popover, or `Node::dismiss` in the headless driver) writes false. Main thread.

#include "UI/ButtonStyle.h"
#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace vexo::ui {

// Shows `content` in a popover attached to the bounds of `anchor`, its arrow on the anchor's
// bottom edge, while `isPresented` is true.
View popover(View anchor, Binding<bool> isPresented, std::function<View()> content);

// One button of a confirmation dialog; choosing it runs the action, then closes the dialog.
struct DialogAction {
    std::string title;
    ButtonRole role = ButtonRole::none;
    std::function<void()> action;
};

struct ConfirmationDialog {
    std::string title;
    std::vector<DialogAction> actions;
    std::string message;  // empty: none
};

// Shows the dialog over `view` while `isPresented` is true: its title, its message, its actions in
// order and the platform's "Cancel" (Escape), which only closes it.
View confirmationDialog(View view, Binding<bool> isPresented, ConfirmationDialog dialog);

// Shows an alert over `view` while `isPresented` is true: its title, its message (none when
// empty) and one "OK" (Return), which, like Escape, only closes it.
View alert(View view, Binding<bool> isPresented, std::string title, std::string message);

}  // namespace vexo::ui
