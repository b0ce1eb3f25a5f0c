// One window's pixels through XComposite, on a connection of the capture's own.

#include "Windows/WindowServer.h"

#include "XErrors.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace vexo::windows {

// Captures one X11 window as packed 32-bit pixels, over a display connection that this object
// opens and closes itself. Opening fails with null when there is no display or no Composite
// extension; an error from the redirect does not fail it. Each capture checks that the window is
// still viewable, names its current pixmap, copies the pixels and frees the pixmap. The copy goes
// through a shared memory image kept between captures of the same size, or through XGetImage once
// shared memory has proved unusable.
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

// An image of one size in a shared memory segment the server writes into. The segment is marked
// for removal as soon as both sides have attached, so it goes with the last of them.
struct WindowCapture::SharedImage {
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;

    // The server lets go first, while the segment details are still valid, and our own mapping
    // goes last. A half-built image may be destroyed too: shmaddr is null before shmat runs and -1
    // when it failed, and neither may reach shmdt.
    ~SharedImage() {
        if (attached) XShmDetach(display, &segment);
        if (image) XDestroyImage(image);
        if (segment.shmaddr && segment.shmaddr != reinterpret_cast<char*>(-1)) ::shmdt(segment.shmaddr);
    }
};

// The extension being present does not prove that the server can reach our memory, as on a remote
// display, so the first copy may still turn this off.
WindowCapture::WindowCapture(void* display, std::uint32_t window) : display_(display), window_(window) {
    sharedMemory_ = XShmQueryExtension(static_cast<Display*>(display)) == True;
}

WindowCapture::~WindowCapture() {
    // Must come before the connection closes, because detaching the segment uses the display.
    shared_.reset();
    XCloseDisplay(static_cast<Display*>(display_));
}

// Fills `frame` from the pixmap and returns false on failure. A failed set-up leaves `shared_`
// empty while a failed read keeps it, and capture() tells the two apart by that.
bool WindowCapture::copyThroughSharedMemory(unsigned long pixmap, int width, int height, CapturedFrame& frame) {
    auto* display = static_cast<Display*>(display_);
    if (!shared_ || shared_->image->width != width || shared_->image->height != height) {
        shared_.reset();
        auto made = std::make_unique<SharedImage>();
        made->display = display;
        int screen = DefaultScreen(display);
        made->image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                      ZPixmap, nullptr, &made->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // The row copies below assume four bytes per pixel.
        if (!made->image || made->image->bits_per_pixel != 32) return false;
        made->segment.shmid = ::shmget(IPC_PRIVATE, static_cast<std::size_t>(made->image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (made->segment.shmid < 0) return false;
        made->segment.shmaddr = made->image->data = static_cast<char*>(::shmat(made->segment.shmid, nullptr, 0));
        if (made->segment.shmaddr == reinterpret_cast<char*>(-1)) {
            ::shmctl(made->segment.shmid, IPC_RMID, nullptr);
            made->image->data = nullptr;
            return false;
        }
        made->segment.readOnly = False;
        XErrorTrap trap(display);
        made->attached = XShmAttach(display, &made->segment) == True;
        // XShmAttach returning True means only that the request was sent; the server's refusal
        // comes as an X error.
        bool failed = trap.failed();
        ::shmctl(made->segment.shmid, IPC_RMID, nullptr);
        if (!made->attached || failed) {
            // Keeps the destructor from detaching a segment the server never took.
            made->attached = false;
            return false;
        }
        shared_ = std::move(made);
    }
    XErrorTrap trap(display);
    if (!XShmGetImage(display, pixmap, shared_->image, 0, 0, AllPlanes) || trap.failed()) return false;
    frame.width = width;
    frame.height = height;
    frame.bgra.resize(static_cast<std::size_t>(width) * height * 4);
    // Copied by rows because the image's rows may be padded while the frame's are not: at width
    // 801, row 1 starts at byte 3204 of the frame but at `bytes_per_line` in the image.
    for (int row = 0; row < height; ++row)
        std::memcpy(frame.bgra.data() + static_cast<std::size_t>(row) * width * 4,
                    shared_->image->data + static_cast<std::ptrdiff_t>(row) * shared_->image->bytes_per_line,
                    static_cast<std::size_t>(width) * 4);
    return true;
}

WindowCapture::Outcome WindowCapture::capture(CapturedFrame& frame) {
    auto* display = static_cast<Display*>(display_);
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    // An unmapped window counts as gone too, which ends a CaptureStream at once, whereas `failed`
    // may be tried again.
    if (!XGetWindowAttributes(display, window_, &attributes) || trap.failed() || attributes.map_state != IsViewable)
        return Outcome::gone;
    // Named afresh each time, since a window gets new storage when it is resized or mapped again
    // and an old name would keep showing the old pixels.
    Pixmap pixmap = XCompositeNameWindowPixmap(display, window_);
    if (trap.failed()) return Outcome::failed;
    if (sharedMemory_) {
        bool copied = copyThroughSharedMemory(pixmap, attributes.width, attributes.height, frame);
        frame.capturedAt = std::chrono::steady_clock::now();
        XFreePixmap(display, pixmap);
        bool failed = trap.failed();
        if (copied && !failed) return Outcome::captured;
        // A server that will not share memory with us (no image could be set up) gives its pixels
        // over the connection from now on.
        if (!copied && !shared_) sharedMemory_ = false;
        // Even when the switch to XGetImage has just been made, this capture yields no frame; the
        // next one takes the other path.
        return Outcome::failed;
    }
    XImage* image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    frame.capturedAt = std::chrono::steady_clock::now();
    // Emptied so that a reused frame's old pixels cannot pass for a capture: an image that is not
    // 32 bits per pixel leaves it empty, which the last line reports as failed.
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
