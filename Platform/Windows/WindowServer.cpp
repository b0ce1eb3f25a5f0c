// The X window server: one window described, its icon, the server's clients, and input for one window.

#include "Windows/WindowServer.h"

#include "ProcessName.h"
#include "XErrors.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace vexo::windows {

namespace {

// Keeps one X connection per display name and uses it to describe windows, read their icons, list
// client processes and send input. Callers get the connection from shared(), which reuses it while
// its socket is alive. Calls that name a window run under an XErrorTrap, so a window that vanishes
// midway gives an empty or false result. Mouse input passes through prepareInput() and then
// pointReaches() before an event is faked, while keys need only the first, since they follow the
// focus.
Display* asDisplay(void* display) { return static_cast<Display*>(display); }

struct SharedServer {
    // Guards `server`. shared() holds it while connecting too, so two callers can't open two
    // connections at once.
    std::mutex mutex;
    std::shared_ptr<WindowServer> server;
};

SharedServer& sharedServer() {
    static SharedServer shared;
    return shared;
}

// A property as bytes, with its format; empty when the window has none.
// At most `longest` units of 32 bits are read.
std::vector<unsigned char> property(Display* display, Window window, Atom name, Atom type, int& format, unsigned long& items,
                                    long longest = 1 << 16) {
    Atom actualType = None;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    items = 0;
    // Zeroed up front so that a failed read leaves format 0, which callers testing for 8 or 32
    // reject. A value longer than `longest` is cut without notice, because `after` isn't passed
    // on.
    format = 0;
    if (XGetWindowProperty(display, window, name, 0, longest, False, type, &actualType, &format, &items, &after, &data) !=
            Success ||
        !data)
        return {};
    // Xlib hands 32-bit items over as C longs, whatever their size on the wire. With an 8-byte
    // long, 3 items take 24 bytes, not 12.
    std::size_t unit = format == 32 ? sizeof(long) : format / 8;
    std::vector<unsigned char> bytes(data, data + items * unit);
    XFree(data);
    return bytes;
}

std::string textProperty(Display* display, Window window, const char* name, Atom type) {
    int format = 0;
    unsigned long items = 0;
    std::vector<unsigned char> bytes = property(display, window, XInternAtom(display, name, False), type, format, items);
    // Text comes in 8-bit units. A property of another format, or a missing one with format 0,
    // counts as no text.
    if (format != 8) return {};
    return std::string(bytes.begin(), bytes.end());
}

// Asks the X server first, through the X-Resource extension, and falls back to the _NET_WM_PID
// property, which is set by the client itself. Gives 0 when neither has an answer.
std::int32_t ownerProcess(Display* display, Window window) {
    int eventBase = 0, errorBase = 0;
    if (XResQueryExtension(display, &eventBase, &errorBase)) {
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* values = nullptr;
        if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
            std::int32_t pid = 0;
            // Stops at the first positive id. The list is freed before the return below, whether
            // or not one was found.
            for (long i = 0; i < count && pid <= 0; ++i)
                if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&values[i]);
            XResClientIdsDestroy(count, values);
            if (pid > 0) return pid;
        }
    }
    int format = 0;
    unsigned long items = 0;
    std::vector<unsigned char> bytes =
        property(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, format, items);
    if (format == 32 && items >= 1) return static_cast<std::int32_t>(*reinterpret_cast<const long*>(bytes.data()));
    return 0;
}

// The entries of an icon property: width, height, then width times height ARGB pixels, each
// value in a C long. Entries are read while the values hold them.
struct IconEntry {
    unsigned long width = 0;
    unsigned long height = 0;
    const long* pixels = nullptr;
};

std::vector<IconEntry> iconEntries(const long* values, unsigned long count) {
    constexpr unsigned long largestSide = 4096;
    std::vector<IconEntry> entries;
    // `at` never passes `count`, because an entry is accepted only when its pixels fit. The
    // unsigned subtraction therefore can't wrap.
    for (unsigned long at = 0; count - at >= 2;) {
        // Only the low 32 bits belong to the property; a long may carry sign extension above them.
        const unsigned long width = static_cast<unsigned long>(values[at]) & 0xFFFFFFFFUL;
        const unsigned long height = static_cast<unsigned long>(values[at + 1]) & 0xFFFFFFFFUL;
        // The side limit comes first so that the product stays at or below 16,777,216 and can't
        // overflow. For example, with 10 values a 2 by 2 entry needs 4 of the 8 after its header,
        // and the next entry starts at 6.
        if (width == 0 || height == 0 || width > largestSide || height > largestSide ||
            width * height > count - at - 2)
            break;
        entries.push_back({width, height, values + at + 2});
        at += 2 + width * height;
    }
    return entries;
}

}  // namespace

std::shared_ptr<WindowServer> WindowServer::shared() {
    const char* display = std::getenv("DISPLAY");
    std::string name = display ? display : "";
    SharedServer& shared = sharedServer();
    std::lock_guard lock(shared.mutex);
    // Without $DISPLAY the stored connection is kept but not handed out, so it can be used again
    // if the same name returns.
    if (name.empty()) return nullptr;
    if (shared.server && shared.server->displayName() == name) {
        // A server that went away (and perhaps another under the same name since) needs a new connection.
        pollfd state{ConnectionNumber(asDisplay(shared.server->display_)), POLLIN, 0};
        // The zero timeout makes this a check without waiting. If poll itself fails, nothing is
        // known against the connection and it is kept.
        if (::poll(&state, 1, 0) < 0 || !(state.revents & (POLLHUP | POLLERR))) return shared.server;
    }
    // Drops only this reference. A caller still holding the old server keeps its connection open
    // until it lets go.
    shared.server.reset();
    Display* opened = openDisplay(name);
    if (!opened) return nullptr;
    // Every top-level window keeps drawing into storage of its own while this connection lives,
    // so captures start at once and a covered window still gives its own pixels.
    int eventBase = 0, errorBase = 0;
    if (XCompositeQueryExtension(opened, &eventBase, &errorBase)) {
        XErrorTrap trap(opened);
        XCompositeRedirectSubwindows(opened, DefaultRootWindow(opened), CompositeRedirectAutomatic);
        // Called for its round trip, not its result: a refused redirect is counted now and can't
        // be charged to a later trap. The connection is used either way.
        trap.failed();
    }
    shared.server = std::make_shared<WindowServer>(opened, name);
    return shared.server;
}

// Takes over the open display, which the destructor closes.
WindowServer::WindowServer(void* display, std::string name) : display_(display), name_(std::move(name)) {}

WindowServer::~WindowServer() { XCloseDisplay(asDisplay(display_)); }

std::optional<WindowInfo> WindowServer::describe(unsigned long window, bool requireClass) {
    Display* display = asDisplay(display_);
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    // The early exit for a window that doesn't exist; the remaining queries build on these
    // attributes.
    if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return std::nullopt;
    WindowInfo info;
    info.id = static_cast<std::uint32_t>(window);
    info.viewable = attributes.map_state == IsViewable;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class) info.wmClass = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    // Lets a caller leave out windows without a class before the costlier queries below.
    if (requireClass && info.wmClass.empty()) return std::nullopt;
    info.title = textProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
    if (info.title.empty()) info.title = textProperty(display, window, "WM_NAME", AnyPropertyType);
    int x = 0, y = 0;
    Window child = None;
    // Translates the window's own origin to root coordinates. The x and y in the attributes are
    // relative to the parent, which may be a window manager's frame.
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    info.frame = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(attributes.width),
                  static_cast<double>(attributes.height)};
    info.pid = ownerProcess(display, window);
    info.processName = processName(info.pid);
    // Covers all the calls since the trap was made, so a window destroyed halfway yields nothing
    // rather than a half-filled description.
    if (trap.failed()) return std::nullopt;
    return info;
}

std::optional<WindowInfo> WindowServer::info(std::uint32_t id) { return describe(id, false); }

std::optional<WindowIcon> WindowServer::icon(std::uint32_t id, int side) {
    Display* display = asDisplay(display_);
    XErrorTrap trap(display);
    int format = 0;
    unsigned long items = 0;
    // Up to a 1024 by 1024 icon and smaller ones beside it.
    std::vector<unsigned char> bytes = property(display, id, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL,
                                                format, items, 3 << 19);
    if (trap.failed() || format != 32) return std::nullopt;
    // The entries point into `bytes`, and `chosen` points into `entries`, so both must stay
    // unchanged until the pixels are copied.
    std::vector<IconEntry> entries = iconEntries(reinterpret_cast<const long*>(bytes.data()), items);
    // At least 1, so a negative side doesn't become a huge unsigned number.
    const auto wanted = static_cast<unsigned long>(std::max(side, 1));
    auto largeEnough = [wanted](const IconEntry& entry) { return std::min(entry.width, entry.height) >= wanted; };
    auto area = [](const IconEntry& entry) { return entry.width * entry.height; };
    const IconEntry* chosen = nullptr;
    for (const IconEntry& entry : entries) {
        // When just one of the two is large enough, that one wins whatever the order. For side 48
        // and entries of 32, 64 and 128, 64 replaces 32 and 128 then loses by area; for side 256
        // the 128 entry is taken.
        if (!chosen || largeEnough(entry) != largeEnough(*chosen)) {
            if (!chosen || largeEnough(entry)) chosen = &entry;
            continue;
        }
        // Among those large enough the smallest; among the others the largest.
        if (largeEnough(entry) ? area(entry) < area(*chosen) : area(entry) > area(*chosen)) chosen = &entry;
    }
    if (!chosen) return std::nullopt;
    WindowIcon icon{static_cast<int>(chosen->width), static_cast<int>(chosen->height), {}};
    icon.rgba.reserve(chosen->width * chosen->height * 4);
    for (unsigned long i = 0; i < chosen->width * chosen->height; ++i) {
        // Reorders ARGB to RGBA: 0x80FF2010 becomes FF, 20, 10, 80.
        const auto argb = static_cast<unsigned long>(chosen->pixels[i]);
        icon.rgba.push_back(static_cast<std::uint8_t>(argb >> 16));
        icon.rgba.push_back(static_cast<std::uint8_t>(argb >> 8));
        icon.rgba.push_back(static_cast<std::uint8_t>(argb));
        icon.rgba.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
    return icon;
}

std::vector<std::int32_t> WindowServer::clientProcesses() {
    Display* display = asDisplay(display_);
    int eventBase = 0, errorBase = 0;
    if (!XResQueryExtension(display, &eventBase, &errorBase)) return {};
    // None in place of a client id asks about all clients. Results aren't deduplicated, so a
    // process with several connections may appear more than once.
    XResClientIdSpec everyClient{None, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    XErrorTrap trap(display);
    if (XResQueryClientIds(display, 1, &everyClient, &count, &values) != Success || trap.failed()) return {};
    std::vector<std::int32_t> pids;
    for (long i = 0; i < count; ++i)
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID)
            if (std::int32_t pid = XResGetClientPid(&values[i]); pid > 0) pids.push_back(pid);
    XResClientIdsDestroy(count, values);
    return pids;
}

bool WindowServer::prepareInput(std::uint32_t id) {
    Display* display = asDisplay(display_);
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    // An unmapped window is refused here, since the X server rejects giving it the focus.
    if (!XGetWindowAttributes(display, id, &attributes) || trap.failed() || attributes.map_state != IsViewable) return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != id) XSetInputFocus(display, id, RevertToParent, CurrentTime);
    // The sync inside failed() also makes the server handle the focus change before any fake event
    // follows.
    return !trap.failed();
}

bool WindowServer::focus(std::uint32_t id) { return prepareInput(id); }

bool WindowServer::pointReaches(std::uint32_t id, double x, double y) {
    Display* display = asDisplay(display_);
    Window root = DefaultRootWindow(display);
    // Under a reparenting window manager the root's child at the point is the window's frame.
    Window topLevel = id;
    // Climbs until the parent is the root. If a query fails, the last window reached is used. The
    // child list is allocated by Xlib on each step and must be freed though only the parent
    // matters.
    for (;;) {
        XErrorTrap trap(display);
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        bool queried = XQueryTree(display, topLevel, &rootReturn, &parent, &children, &count);
        if (children) XFree(children);
        if (trap.failed() || !queried || parent == None || parent == root) break;
        topLevel = parent;
    }
    auto topAt = [&]() -> Window {
        XErrorTrap trap(display);
        int childX = 0, childY = 0;
        Window child = None;
        // Translating from root to root leaves the point as it is; the call serves to learn which
        // child of the root lies there.
        XTranslateCoordinates(display, root, root, static_cast<int>(x), static_cast<int>(y), &childX, &childY, &child);
        return trap.failed() ? None : child;
    };
    if (topAt() == topLevel) return true;
    XErrorTrap trap(display);
    XRaiseWindow(display, topLevel);
    // Waits until the server has handled the raise, so the second look sees the new stacking. If
    // another window is still on top, the result is false and no event is sent.
    if (trap.failed()) return false;
    return topAt() == topLevel;
}

bool WindowServer::moveMouse(std::uint32_t id, double x, double y) {
    if (!prepareInput(id) || !pointReaches(id, x, y)) return false;
    Display* display = asDisplay(display_);
    // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds, and
    // CurrentTime is 0, so the event goes out at once.
    XTestFakeMotionEvent(display, -1, static_cast<int>(x), static_cast<int>(y), CurrentTime);
    XSync(display, False);
    return true;
}

bool WindowServer::button(std::uint32_t id, double x, double y, int button, bool down) {
    if (!prepareInput(id) || !pointReaches(id, x, y)) return false;
    Display* display = asDisplay(display_);
    // The pointer moves first because a button event carries no position and acts where the
    // pointer is.
    XTestFakeMotionEvent(display, -1, static_cast<int>(x), static_cast<int>(y), CurrentTime);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool WindowServer::key(std::uint32_t id, unsigned keycode, bool down) {
    // 0 is what keycode() gives for an unknown name, so it is refused before the focus is touched.
    if (keycode == 0 || !prepareInput(id)) return false;
    Display* display = asDisplay(display_);
    XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

unsigned WindowServer::keycode(const std::string& keysymName) {
    KeySym symbol = XStringToKeysym(keysymName.c_str());
    if (symbol == NoSymbol) return 0;
    // Also 0 when no key on the current keyboard map produces the symbol. The result carries no
    // modifier state, so Shift has to be sent as a key of its own.
    return XKeysymToKeycode(asDisplay(display_), symbol);
}

}  // namespace vexo::windows
