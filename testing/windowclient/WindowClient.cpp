// vexo-test-window: a small X client for tests of window mirroring. It opens and closes windows of
// one class as told on standard input ("open TITLE WIDTH HEIGHT", "close TITLE"), answers each
// with a line on standard output ("opened TITLE ID", "closed TITLE"), fills every window with one
// colour, and writes each button and key press it receives to the log file named by its first
// argument ("button N X Y TITLE", "key NAME TITLE"). Titles after the log file open windows of
// 320 by 200 at once; such a client keeps running when its standard input ends, as an
// application launched on its own does, until it is told to quit (SIGTERM), which it logs as
// "terminated" before it quits. A client started with a startup id (DESKTOP_STARTUP_ID) logs it
// first ("startup ID"), as the id a toolkit would take its first window's user time from. Every
// window carries a 16 by 16 icon (_NET_WM_ICON) of its colour, followed by a cut-short entry that
// claims to be 64 by 64.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Client {
    Display* display = nullptr;
    std::ofstream log;
    std::map<std::string, Window> windows;
    std::map<Window, std::string> titles;
};

void openWindow(Client& client, const std::string& title, int width, int height) {
    Display* display = client.display;
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x3366CC;
    attributes.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask | ExposureMask;
    Window window = XCreateWindow(display, RootWindow(display, screen), 40, 30, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixel | CWEventMask, &attributes);
    XClassHint hint{const_cast<char*>("vexo-test-window"), const_cast<char*>("VexoTestWindow")};
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, title.c_str());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // The icon property is width, height, then ARGB pixels, each in a long as Xlib passes format 32.
    // A last entry claims 64 by 64 pixels but holds only a few, as a careless client's might.
    std::vector<long> icon{16, 16};
    icon.resize(2 + 16 * 16, 0xFF3366CCL);
    icon.insert(icon.end(), {64, 64});
    icon.resize(icon.size() + 100, 0xFFFFFFFFL);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XWindowEvent(display, window, StructureNotifyMask, &event);
        if (event.type == MapNotify) break;
    }
    client.windows[title] = window;
    client.titles[window] = title;
    std::cout << "opened " << title << " " << window << std::endl;
}

void closeWindow(Client& client, const std::string& title) {
    auto found = client.windows.find(title);
    if (found == client.windows.end()) return;
    XDestroyWindow(client.display, found->second);
    XSync(client.display, False);
    client.titles.erase(found->second);
    client.windows.erase(found);
    std::cout << "closed " << title << std::endl;
}

void command(Client& client, const std::string& line) {
    std::istringstream words(line);
    std::string verb, title;
    words >> verb >> title;
    if (verb == "open") {
        int width = 320, height = 200;
        words >> width >> height;
        openWindow(client, title, width, height);
    } else if (verb == "close") {
        closeWindow(client, title);
    }
}

void event(Client& client, XEvent& event) {
    auto title = [&](Window window) {
        auto found = client.titles.find(window);
        return found == client.titles.end() ? std::string("?") : found->second;
    };
    if (event.type == ButtonPress) {
        client.log << "button " << event.xbutton.button << " " << event.xbutton.x << " " << event.xbutton.y << " "
                   << title(event.xbutton.window) << std::endl;
    } else if (event.type == KeyPress) {
        KeySym symbol = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(symbol);
        client.log << "key " << (name ? name : "?") << " " << title(event.xkey.window) << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: vexo-test-window LOG\n";
        return 2;
    }
    // SIGTERM arrives as a readable descriptor, so the quit is logged from the loop, not a handler.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigprocmask(SIG_BLOCK, &terminate, nullptr);
    const int signals = signalfd(-1, &terminate, SFD_CLOEXEC);
    Client client;
    client.display = XOpenDisplay(nullptr);
    if (!client.display) {
        std::cerr << "vexo-test-window: no display\n";
        return 1;
    }
    client.log.open(argv[1], std::ios::app);
    if (const char* startup = std::getenv("DESKTOP_STARTUP_ID")) client.log << "startup " << startup << std::endl;
    for (int i = 2; i < argc; ++i) openWindow(client, argv[i], 320, 200);
    bool readInput = argc == 2;
    std::string buffer;
    for (;;) {
        while (XPending(client.display)) {
            XEvent next;
            XNextEvent(client.display, &next);
            event(client, next);
        }
        pollfd waits[3] = {{ConnectionNumber(client.display), POLLIN, 0},
                           {readInput ? STDIN_FILENO : -1, POLLIN, 0},
                           {signals, POLLIN, 0}};
        if (poll(waits, 3, -1) < 0) continue;
        if (waits[0].revents & (POLLHUP | POLLERR)) break;
        if (waits[2].revents) {
            client.log << "terminated" << std::endl;
            break;
        }
        if (waits[1].revents) {
            char chunk[4096];
            ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                command(client, line);
            }
        }
    }
    XCloseDisplay(client.display);
    return 0;
}
