#pragma once

// The "Hello" sidebar panel: a sidebar list with one section and two rows, a button that opens a
// new note and a line that says where plug-ins draw. Main thread.

#include "UI/View.h"

#include <functional>

namespace vexo::greeter {

struct HelloSidebar {
    // Opens a new note tab.
    std::function<void()> newNote;

    ui::View body() const;
};

}  // namespace vexo::greeter
