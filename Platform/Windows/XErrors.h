#pragma once

// X errors as results: one process-wide handler records the error of the thread that made the
// call (a missing window, say) instead of ending the process, and displays are opened with it in
// place and with Xlib's thread support initialised.

#include <X11/Xlib.h>

#include <string>

namespace vexo::windows {

// Opens the display (null on failure) with the error handlers installed.
Display* openDisplay(const std::string& name);

// Collects the errors of the calls made while it lives on this thread.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    // Waits for the server's answers to what was sent, then tells whether any call failed.
    bool failed();

private:
    Display* display_;
    int previous_;
};

}  // namespace vexo::windows
