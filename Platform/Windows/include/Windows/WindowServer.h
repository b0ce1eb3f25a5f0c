#pragma once

// The X window server, as far as mirroring other applications' windows needs it: the top-level
// windows with their titles, classes, owner processes and frames; the pixels of one window; and
// input for one window. A connection is opened from $DISPLAY on first use and again when $DISPLAY
// names another server; without a display every list is empty and every capture fails. X errors
// (a window that went away) become failed results, never a stopped process.
//
// `WindowServer` is used on the main thread; a `WindowCapture` holds a connection of its own and
// may live on any one thread.

#include "Base/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::windows {

// A rectangle in root-window pixels, y growing downwards.
struct WindowFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

struct WindowInfo {
    std::uint32_t id = 0;
    std::int32_t pid = 0;           // 0 when unknown
    std::string wmClass;            // WM_CLASS's class name, empty when none
    std::string processName;        // /proc/<pid>/comm, empty when unknown
    std::string title;              // _NET_WM_NAME, else WM_NAME
    WindowFrame frame;
    bool viewable = false;
};

// A window's icon: pixels of four bytes each (red, green, blue, alpha), row after row from the top.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class WindowServer {
public:
    // The server of $DISPLAY; null when there is none or it cannot be reached.
    static std::shared_ptr<WindowServer> shared();

    explicit WindowServer(void* display, std::string name);
    ~WindowServer();
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;

    const std::string& displayName() const { return name_; }

    // The viewable top-level application windows, front to back: the window manager's stacking
    // list when there is one, else the root's viewable children that have a WM_CLASS.
    std::vector<WindowInfo> list();
    // The window as it is now; nothing when it does not exist.
    std::optional<WindowInfo> info(std::uint32_t id);
    // The window's icon (_NET_WM_ICON) nearest to `side` pixels square: the smallest of at least
    // that size, else the largest. Nothing when it carries none. A size is believed only as far as
    // the property holds its pixels: an entry that claims more ends the reading.
    std::optional<WindowIcon> icon(std::uint32_t id, int side);
    // The processes connected to this server now, as far as it can tell their ids: the
    // applications running in this display's session.
    std::vector<std::int32_t> clientProcesses();

    // Input for the window, after checking that it still exists; false when it does not. Points are
    // in root-window pixels. The window gets the input focus first (keys go where focus is); a
    // pointer event goes only where the window itself is under the point (raised first when
    // another window covers it), never to a window in front of it.
    bool moveMouse(std::uint32_t id, double x, double y);
    bool button(std::uint32_t id, double x, double y, int button, bool down);
    bool key(std::uint32_t id, unsigned keycode, bool down);
    // Gives the window the input focus without raising it; false when it does not exist.
    bool focus(std::uint32_t id);
    // The keycode of a key symbol's name ("a", "Return", "Shift_R"); 0 when none.
    unsigned keycode(const std::string& keysymName);

private:
    std::optional<WindowInfo> describe(unsigned long window, bool requireClass);
    bool prepareInput(std::uint32_t id);
    bool pointReaches(std::uint32_t id, double x, double y);

    void* display_;
    std::string name_;
};

// One window's pixels, as the server composites them (never those of a window covering it).
struct CapturedFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // four bytes per pixel: blue, green, red, unused
    std::chrono::steady_clock::time_point capturedAt;
};

class WindowCapture {
public:
    // A connection of its own to the named display; null when it cannot be opened.
    static std::unique_ptr<WindowCapture> open(const std::string& displayName, std::uint32_t window);
    ~WindowCapture();
    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;

    enum class Outcome { captured, gone, failed };
    // The window's pixels now into `frame`: `gone` once the window no longer exists or is no longer
    // shown, `failed` when the server gave no pixels this time (a window just redirected, say).
    Outcome capture(CapturedFrame& frame);

private:
    struct SharedImage;

    WindowCapture(void* display, std::uint32_t window);
    bool copyThroughSharedMemory(unsigned long pixmap, int width, int height, CapturedFrame& frame);

    void* display_;
    std::uint32_t window_;
    // The pixels come through memory shared with the server when it offers that (MIT-SHM), which
    // spares copying every frame over the connection.
    bool sharedMemory_ = false;
    std::unique_ptr<SharedImage> shared_;
};

}  // namespace vexo::windows
