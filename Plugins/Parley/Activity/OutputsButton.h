#pragma once

// A small icon button, shown while the plug-in's page shows a thread, that opens a popover with
// that thread's files: "Outputs", every file its agent wrote or edited, and "Sources", every file
// attached to its messages. A click on a file opens it with its default application; its context
// menu opens it, shows it in the file manager or copies its path. Main thread.

#include "UI/State.h"
#include "UI/View.h"

#include <memory>

namespace vexo::parley {

class ChatStore;

struct OutputsButton {
    std::shared_ptr<ChatStore> store;
    ui::State<bool> open{false};

    ui::View body() const;
};

}  // namespace vexo::parley
