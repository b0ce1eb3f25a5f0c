// X error handling that turns errors into results, per thread.

#include "XErrors.h"

#include <mutex>

namespace vexo::windows {

namespace {

thread_local int trappedErrors = 0;

int recordXError(Display*, XErrorEvent*) {
    ++trappedErrors;
    return 0;
}

// A lost connection (the server went away) cannot be recovered in Xlib: the calls on it return
// nothing useful from then on, and the process goes on instead of ending, as Xlib's own handlers
// would have it.
int recordXIOError(Display*) { return 0; }

void ignoreXIOExit(Display*, void*) {}

}  // namespace

Display* openDisplay(const std::string& name) {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(&recordXError);
        XSetIOErrorHandler(&recordXIOError);
    });
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display) XSetIOErrorExitHandler(display, &ignoreXIOExit, nullptr);
    return display;
}

XErrorTrap::XErrorTrap(Display* display) : display_(display), previous_(trappedErrors) {}

XErrorTrap::~XErrorTrap() = default;

bool XErrorTrap::failed() {
    XSync(display_, False);
    return trappedErrors != previous_;
}

}  // namespace vexo::windows
