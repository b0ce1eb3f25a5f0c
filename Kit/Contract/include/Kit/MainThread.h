#pragma once

// The main loop that stands for the main thread: scopes arm their timers and alarms and start
// their tasks on it. The host binds its loop before it activates any plug-in and keeps the binding
// for the life of the process; a test binds its own loop for the length of the test.

#include "Kit/Export.h"

#include "Runtime/MainLoop.h"
#include "UI/ViewLoop.h"

namespace vexo {

class VEXO_EXPORT MainThread {
public:
    // The bound loop. Using the kit's main-thread services with no loop bound is a programming
    // error: it stops the process with a message.
    static rt::MainLoop& loop();
    static bool isBound();

    // Binds a loop for its own lifetime and restores the previous binding afterwards.
    class VEXO_EXPORT Binding {
    public:
        explicit Binding(rt::MainLoop& loop);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        rt::MainLoop* previous_;
        // Views schedule on the same loop.
        ui::ViewLoopBinding views_;
    };
};

}  // namespace vexo
