#pragma once

// The host's web front: the workbench in a browser. It serves a page per open window
// (ui::WindowList) on 127.0.0.1 behind the run's token (FrontServer), keeps each page live
// (FrontPage) and carries what the person does there back to the main loop: taps, presses,
// hovering, typing (a field's text as the page's editor has it, input methods included), keys
// (the commands' key bindings first, then the shortcuts of the views shown; on a terminal, the
// bytes of the keys as the terminal's input, which also gives it the focus; on a web page or a
// window mirror, the keys and the pointer as the view takes them, FrontStreams; on an editable text
// view, the keys as key events after the monitors and the commands, and its selection, focus and
// input-method compositions), scrolling, drags and drops (files dropped on the page arrive as their
// bytes under their plain names, with the file URL of a copy written to a private folder of their
// own; a drag inside the page carries its source's item), pastes (the browser's clipboard goes onto
// the general pasteboard, then the paste key is pressed, or a text view pastes) and copies. The
// general pasteboard's text goes to the browser's clipboard. Every page hears which windows are
// open, so the person can open the page of each (a plug-in's window among them). A message that names no shown view,
// cannot be read, or comes for a window that closed is dropped with a log line.
//
// Made through make(), held by the Host while it runs; main thread.

#include "Front/FrontPage.h"
#include "Front/FrontServer.h"

#include "Kit/KeyBinding.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Off.h"

#include "UI/PasteboardItem.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vexo::base {
class Json;
}

namespace vexo::host {

class WebFront : public std::enable_shared_from_this<WebFront> {
    struct Key {};

public:
    struct Services {
        // Runs the command bound to the key, when one is and it is enabled; true when one ran.
        std::function<bool(const KeyBinding&)> command;
        // The key bindings of the commands, as texts ("shift+cmd+p").
        std::function<std::vector<std::string>()> boundKeys;
        // Dropped files are written below it, one folder per drop.
        std::filesystem::path dropFolder;
        std::function<void(const std::string& event, const std::string& message)> log;
        // A page of the window opened in a browser, just before it is drawn.
        std::function<void(const std::string& window)> opened;
    };
    struct Options {
        std::uint16_t port = 0;  // 0: the kept port while it is free, else any free one
        // Where the port and token are kept across runs (FrontAddress.h); none: a new address each run.
        std::optional<std::filesystem::path> addressFile;
        std::size_t queueLimit = std::size_t{8} << 20;
    };

    // Listens at once; throws std::system_error when it cannot.
    static std::shared_ptr<WebFront> make(rt::MainLoop& loop, Services services, Options options);
    WebFront(Key, rt::MainLoop& loop, Services services);
    ~WebFront();

    // The main window's page with the token, for the person.
    std::string address() const;
    std::uint16_t port() const;
    // Closes the pages and stops the server; later calls do nothing.
    void stop();
    // The commands' key bindings changed: the pages learn which keys to take.
    void keysChanged();
    // The page of the window, while one is open in a browser; null otherwise.
    FrontPage* page(const std::string& window) const;

private:
    struct Connection {
        std::string window;
        // Its page is on its way: until then the window's patches and frames are not for it, as
        // they change a drawing it does not have yet.
        bool drawn = false;
        std::int64_t textsTaken = 0;  // the number of the page's last text message taken
        // A drop or paste waiting for the bytes of its files or pictures.
        struct Awaiting {
            bool paste = false;
            bool internal = false;  // a drag that started on a page
            std::uint64_t surface = 0;
            std::uint64_t element = 0;
            std::optional<std::string> text;
            std::vector<std::string> names;
            std::size_t expected = 0;
            std::vector<std::vector<std::uint8_t>> received;
        };
        std::optional<Awaiting> awaiting;
        // What the page sent and the host has yet to take, in order: a key waits there while the work
        // a click before it started runs, so it goes where that work put the keyboard.
        std::deque<std::variant<std::string, std::vector<std::uint8_t>>> inbox;
        bool settled = false;   // the key first in the inbox has waited once
        bool keysFlow = false;  // a key was typed into a text view, and nothing since may move the keyboard
        bool gone = false;      // the page went away: what it sent before is still taken, then it goes
        std::optional<bool> dark;  // the scheme the page's browser prefers, once told
    };

    void start(Options options);
    void opened(FrontServer::ConnectionID id, std::string window);
    void closed(FrontServer::ConnectionID id);
    void behind(FrontServer::ConnectionID id);
    void received(FrontServer::ConnectionID id, const std::string& text);
    void receivedBinary(FrontServer::ConnectionID id, std::vector<std::uint8_t> bytes);
    // Takes the messages of the connection's inbox in order, until one has to wait.
    void take(FrontServer::ConnectionID id);
    void takeText(FrontServer::ConnectionID id, const std::string& text);
    void takeBinary(FrontServer::ConnectionID id, std::vector<std::uint8_t> bytes);
    void windowsChanged();
    // A window was shown: the page the person uses opens its page.
    void raised(const std::string& window);
    // Whether a page of the window is open in a browser.
    bool hasPage(const std::string& window) const;
    static void drawInScheme(ui::NativeWindow& window, bool dark);
    void sendPage(FrontServer::ConnectionID id);
    void sendToWindow(const std::string& window, const std::string& message);
    void sendToAll(const std::string& message);
    std::string keysMessage() const;
    // The open windows, for the pages' list of windows.
    std::string windowsMessage() const;
    void drop(std::string reason, FrontServer::ConnectionID id);
    // Files the page kept back, too large to send: told to the person and logged.
    void tellRefused(const std::string& names);

    // The events of a page.
    void handle(FrontServer::ConnectionID id, Connection& connection, FrontPage& page, const base::Json& message);
    // Gives a key to what takes it; true when a text view took it as typing.
    bool key(FrontPage& page, std::optional<std::uint64_t> surface, const base::Json& message);
    void finishAwaiting(FrontPage& page, Connection::Awaiting awaiting);
    std::vector<ui::PasteboardItem> savedFiles(const std::vector<std::string>& names,
                                               std::vector<std::vector<std::uint8_t>> contents);

    rt::MainLoop& loop_;
    Services services_;
    std::unique_ptr<FrontServer> server_;
    // Stopped: what pages sent before their connections closed is moot, neither taken nor a drop.
    bool stopped_ = false;
    std::size_t fileLimit_ = 0;  // the largest file a page may send
    std::map<std::string, std::unique_ptr<FrontPage>> pages_;
    std::map<FrontServer::ConnectionID, Connection> connections_;
    // What a drag that started on a page carries, until it is dropped or another starts.
    std::optional<ui::PasteboardItem> dragged_;
    std::optional<std::uint64_t> hovered_;  // the surface the pointer is over
    std::int64_t pastedChange_ = -1;        // the pasteboard change a page made itself
    std::optional<FrontServer::ConnectionID> lastUsed_;  // the connection of the page last sent an event
    std::vector<rt::Off> observations_;
};

}  // namespace vexo::host
