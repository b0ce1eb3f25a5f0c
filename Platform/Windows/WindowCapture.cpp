// One window's pixels through XComposite, on a connection of the capture's own.

#include "Windows/WindowServer.h"

#include "XErrors.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <cstring>

namespace vexo::windows {

std::unique_ptr<WindowCapture> WindowCapture::open(const std::string& displayName, std::uint32_t window) {
    Display* display = openDisplay(displayName);
    if (!display) return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XCompositeQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    // Every top-level window draws into storage of its own, so a covered window still gives its
    // own pixels. Held while this connection lives.
    XErrorTrap trap(display);
    XCompositeRedirectSubwindows(display, DefaultRootWindow(display), CompositeRedirectAutomatic);
    trap.failed();
    return std::unique_ptr<WindowCapture>(new WindowCapture(display, window));
}

WindowCapture::WindowCapture(void* display, std::uint32_t window) : display_(display), window_(window) {}

WindowCapture::~WindowCapture() { XCloseDisplay(static_cast<Display*>(display_)); }

WindowCapture::Outcome WindowCapture::capture(CapturedFrame& frame) {
    auto* display = static_cast<Display*>(display_);
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window_, &attributes) || trap.failed() || attributes.map_state != IsViewable)
        return Outcome::gone;
    Pixmap pixmap = XCompositeNameWindowPixmap(display, window_);
    if (trap.failed()) return Outcome::failed;
    XImage* image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    frame.capturedAt = std::chrono::steady_clock::now();
    frame.bgra.clear();
    XFreePixmap(display, pixmap);
    bool failed = trap.failed();
    if (!image) return Outcome::failed;
    if (!failed && image->bits_per_pixel == 32) {
        frame.width = image->width;
        frame.height = image->height;
        frame.bgra.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
        for (int row = 0; row < frame.height; ++row)
            std::memcpy(frame.bgra.data() + static_cast<std::size_t>(row) * frame.width * 4,
                        image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line,
                        static_cast<std::size_t>(frame.width) * 4);
    }
    XDestroyImage(image);
    return failed || frame.bgra.empty() ? Outcome::failed : Outcome::captured;
}

}  // namespace vexo::windows
