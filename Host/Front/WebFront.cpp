// The web front: pages of the open windows, and what the person does there.

#include "Front/WebFront.h"

#include "Front/FrontAddress.h"
#include "Front/FrontStreams.h"

#include "Sessions/TerminalView.h"

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/PrivateFolder.h"
#include "Base/SecureRandom.h"
#include "Kit/URL.h"
#include "Runtime/Doing.h"

#include "UI/EditCommand.h"
#include "UI/EditableTextView.h"
#include "UI/NativeScrollView.h"
#include "UI/FileDrop.h"
#include "UI/HostingView.h"
#include "UI/Services/Dialogs.h"
#include "UI/KeyMonitor.h"
#include "UI/ModifierKeys.h"
#include "UI/Services/Pasteboard.h"
#include "UI/SystemSettings.h"
#include "UI/WindowList.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace vexo::host {

namespace {

constexpr std::string_view mainWindow = "vexo.main";
// How long a window stays open after its last page went, for a reload to come back to it.
constexpr auto pageGraceTime = std::chrono::seconds(10);
// At most this many files or pictures come with one drop or paste.
constexpr std::size_t attachmentLimit = 64;

std::optional<std::uint64_t> hexIdentity(const base::Json* value) {
    const std::string* text = value ? value->asString() : nullptr;
    if (!text || text->empty() || text->size() > 16) return std::nullopt;
    std::uint64_t identity = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), identity, 16);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return identity;
}

std::optional<std::uint64_t> surfaceKey(const base::Json& message) {
    const base::Json* value = message.find("s");
    return value ? value->asUInt64() : std::nullopt;
}

bool flag(const base::Json& message, std::string_view name) {
    const base::Json* value = message.find(name);
    return value && value->asBool().value_or(false);
}

double number(const base::Json& message, std::string_view name) {
    const base::Json* value = message.find(name);
    if (!value) return 0;
    if (auto integer = value->asInt64()) return static_cast<double>(*integer);
    return value->asDouble().value_or(0);
}

// A whole number the page sent; 0 when it is none or out of reach of an int.
int wholeNumber(const base::Json& message, std::string_view name) {
    const double value = number(message, name);
    return value >= -1e9 && value <= 1e9 ? static_cast<int>(value) : 0;
}

// A dropped file's name as given, reduced to one plain path component.
std::string plainFileName(std::string name) {
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    std::erase(name, '\0');
    if (name.empty() || name == "." || name == "..") name = "dropped";
    if (name.size() > 200) name = name.substr(name.size() - 200);
    return name;
}

std::string randomFolderName() {
    std::string name;
    for (std::uint8_t byte : base::secureRandomBytes(8)) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        name += hex;
    }
    return name;
}

// The layer's key for a key binding's key: named keys as the platform's characters.
ui::KeyPress keyPress(const KeyBinding& binding) {
    std::string character = binding.key() == "delete" ? std::string("\x7f") : binding.keyEquivalent();
    return ui::KeyPress{ui::KeyEquivalent{std::move(character)},
                        static_cast<ui::EventModifiers>(binding.modifiers().rawValue)};
}

// Whether the person sees the view: in the page's window, with neither it nor a view around it hidden.
bool shownIn(const FrontPage& page, const ui::NativeView& view) {
    return view.window() == page.window() && !view.isHiddenOrHasHiddenAncestor();
}

void composeText(ui::EditableTextView& text, const std::string& composed, bool ended) {
    // The browser's input method shows its composition in place: the text view marks it, with the
    // caret at its end, until it is committed (inserted as typed) or given up (nothing is left).
    if (!ended) {
        text.setMarkedText(composed, {static_cast<std::int64_t>(ui::utf16(composed).size()), 0});
    } else if (!composed.empty()) {
        text.insertText(composed);
    } else if (text.hasMarkedText()) {
        text.setMarkedText("", {0, 0});
    }
}

// The type of a message the page sent, which it names first; empty when it names none there.
std::string_view messageType(std::string_view message) {
    constexpr std::string_view opening = "{\"t\":\"";
    if (!message.starts_with(opening)) return {};
    message.remove_prefix(opening.size());
    const std::size_t end = message.find('"');
    return end == std::string_view::npos ? std::string_view() : message.substr(0, end);
}

// A key's characters that type text: none of them a control character (Return, Tab, Escape,
// Delete and the arrows type none).
bool typesCharacter(const std::string& characters) {
    return !characters.empty() && std::ranges::none_of(characters, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// What the page sends as the person types (an input method's text) or tells of its own drawing
// (sizes, scrolling, the pointer passing over): nothing that puts the keyboard elsewhere.
bool movesNoKeyboard(std::string_view type) {
    static constexpr std::string_view types[] = {"compose", "scroll", "clip", "size", "cells", "hover", "scale"};
    return std::ranges::find(types, type) != std::ranges::end(types);
}

// A dialog, a sheet or a palette: an element the page draws as modal.
bool isModal(const ui::Element& element) {
    for (const ui::mod::Accessibility* options : element.modifiersOf<ui::mod::Accessibility>())
        if (options->options && options->options->role == ui::Role::sheet) return true;
    for (const ui::mod::Presentation* presentation : element.modifiersOf<ui::mod::Presentation>())
        if (presentation->style != ui::mod::PresentationStyle::popover) return true;
    return false;
}

const ui::Element* firstField(const ui::Element& element) {
    if (element.kind() == ui::NodeKind::textField) return &element;
    for (const ui::Element* child : element.children())
        if (const ui::Element* found = firstField(*child)) return found;
    for (const auto& layer : element.layers())
        if (const ui::Element* found = firstField(*layer.root)) return found;
    return nullptr;
}

// The modal the window shows now (the last drawn, which lies on top), with the field that takes its
// typing: the one focused in it, else its first.
struct ShownModal {
    ui::HostingView* view = nullptr;
    std::optional<std::uint64_t> field;
};

std::optional<ShownModal> shownModal(const FrontPage& page) {
    std::optional<ShownModal> found;
    for (ui::HostingView* view : page.hostingViews()) {
        const ui::RenderedTree* tree = view->currentTree();
        if (!tree || !shownIn(page, *view)) continue;
        tree->visit([&](const ui::Element& element) {
            if (!isModal(element)) return;
            found = ShownModal{view, std::nullopt};
            const ui::Element* field = firstField(element);
            const std::optional<std::uint64_t> focused = view->focusedField();
            if (focused && field) {
                bool inside = false;
                for (const ui::Element* at = tree->find(*focused); at && !inside; at = at->parent()) inside = at == &element;
                if (inside) found->field = focused;
            }
            if (!found->field && field) found->field = field->identity();
        });
    }
    return found;
}

// Copies of drops that nothing has touched for a week go when the front starts: a view reads a
// dropped file when it comes, and a draft that names one keeps it that long.
void removeOldDrops(const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
    constexpr auto kept = std::chrono::hours(24 * 7);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        if (now - std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) < kept) continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

}  // namespace

std::shared_ptr<WebFront> WebFront::make(rt::MainLoop& loop, Services services, Options options) {
    auto front = std::make_shared<WebFront>(Key{}, loop, std::move(services));
    front->start(options);
    return front;
}

WebFront::WebFront(Key, rt::MainLoop& loop, Services services) : loop_(loop), services_(std::move(services)) {}

WebFront::~WebFront() { stop(); }

void WebFront::start(Options options) {
    std::weak_ptr<WebFront> weak = weak_from_this();
    FrontServer::Handlers handlers;
    handlers.opened = [weak](FrontServer::ConnectionID id, std::string window) {
        if (auto self = weak.lock(); self && !self->stopped_) self->opened(id, std::move(window));
    };
    handlers.received = [weak](FrontServer::ConnectionID id, std::string text) {
        if (auto self = weak.lock(); self && !self->stopped_) self->received(id, text);
    };
    handlers.receivedBinary = [weak](FrontServer::ConnectionID id, std::vector<std::uint8_t> bytes) {
        if (auto self = weak.lock(); self && !self->stopped_) self->receivedBinary(id, std::move(bytes));
    };
    handlers.behind = [weak](FrontServer::ConnectionID id) {
        if (auto self = weak.lock()) self->behind(id);
    };
    handlers.closed = [weak](FrontServer::ConnectionID id) {
        if (auto self = weak.lock()) self->closed(id);
    };
    handlers.log = [weak](const std::string& event, const std::string& message) {
        if (auto self = weak.lock(); self && self->services_.log) self->services_.log(event, message);
    };
    FrontServer::Options serverOptions;
    serverOptions.port = options.port;
    serverOptions.queueLimit = options.queueLimit;
    fileLimit_ = serverOptions.messageLimit;
    removeOldDrops(services_.dropFolder, loop_.clock().wallNow());
    const FrontAddress kept = options.addressFile ? readFrontAddress(*options.addressFile) : FrontAddress{};
    FrontAccess access = kept.token ? FrontAccess(*kept.token) : FrontAccess::random();
    // The port of the last run while it is free, so an open page finds this run; else any.
    if (options.port == 0 && kept.port) {
        serverOptions.port = *kept.port;
        try {
            server_ = std::make_unique<FrontServer>(loop_, access, handlers, serverOptions);
        } catch (const std::system_error&) {
            serverOptions.port = 0;
        }
    }
    if (!server_) server_ = std::make_unique<FrontServer>(loop_, access, std::move(handlers), serverOptions);
    if (options.addressFile && (kept.port != server_->port() || kept.token != access.token()) &&
        !keepFrontAddress(*options.addressFile, server_->port(), access.token()) && services_.log)
        services_.log("front.address.unkept", "cannot keep the workbench's address in " + options.addressFile->string());
    observations_.push_back(ui::WindowList::shared().observe([weak] {
        if (auto self = weak.lock()) self->windowsChanged();
    }));
    observations_.push_back(ui::WindowList::shared().observeRaised([weak](const ui::NativeWindow& window) {
        if (auto self = weak.lock()) self->raised(window.identifier);
    }));
    observations_.push_back(ui::Pasteboard::general().observe([weak] {
        auto self = weak.lock();
        if (!self) return;
        const ui::Pasteboard& pasteboard = ui::Pasteboard::general();
        if (pasteboard.changeCount() == self->pastedChange_) return;  // the page's own copy
        std::optional<std::string> text = pasteboard.string();
        if (!text) return;
        std::string message = "{\"t\":\"clipboard\",\"text\":";
        base::appendJsonString(message, *text, base::JsonSlash::plain);
        self->sendToAll(message + "}");
    }));
}

std::string WebFront::address() const { return server_ ? server_->address() : std::string(); }

std::uint16_t WebFront::port() const { return server_ ? server_->port() : 0; }

void WebFront::stop() {
    stopped_ = true;
    for (rt::Off& off : observations_) off();
    observations_.clear();
    if (server_) server_->stop();
    connections_.clear();
    pages_.clear();
}

FrontPage* WebFront::page(const std::string& window) const {
    auto found = pages_.find(window);
    return found == pages_.end() ? nullptr : found->second.get();
}

void WebFront::keysChanged() { sendToAll(keysMessage()); }

std::string WebFront::keysMessage() const {
    std::string message = "{\"t\":\"keys\",\"keys\":[";
    std::vector<std::string> keys = services_.boundKeys ? services_.boundKeys() : std::vector<std::string>();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) message += ',';
        base::appendJsonString(message, keys[i], base::JsonSlash::plain);
    }
    return message + "]}";
}

void WebFront::tellRefused(const std::string& names) {
    const std::string limit = std::to_string(fileLimit_ >> 20) + " MiB";
    if (services_.log) services_.log("front.drop.refused", names + ": over " + limit);
    ui::Dialogs::shared().alert(ui::Alert{.message = "Couldn't take " + names,
                                          .informative = "A file over " + limit + " can't be dropped or pasted here."},
                                [](std::size_t) {});
}

void WebFront::drop(std::string reason, FrontServer::ConnectionID id) {
    if (services_.log) services_.log("front.message.dropped", "connection " + std::to_string(id) + ": " + reason);
}

void WebFront::opened(FrontServer::ConnectionID id, std::string window) {
    if (window.empty()) window = mainWindow;
    std::shared_ptr<ui::NativeWindow> shown = ui::WindowList::shared().find(window);
    if (!shown) {
        drop("no window \"" + window + "\" is open", id);
        server_->send(id, "{\"t\":\"gone\"}");
        server_->close(id);
        return;
    }
    if (!pages_.count(window)) {
        std::weak_ptr<WebFront> weak = weak_from_this();
        FrontPage::Services services;
        services.send = [weak, window](const std::string& message) {
            if (auto self = weak.lock()) self->sendToWindow(window, message);
        };
        services.sendFrame = [weak, window](std::uint64_t surface, const std::string& frame) {
            auto self = weak.lock();
            if (!self) return;
            for (auto& [id, connection] : self->connections_)
                if (connection.window == window && connection.drawn) self->server_->sendFrame(id, surface, frame);
        };
        services.log = services_.log;
        pages_.emplace(window, std::make_unique<FrontPage>(loop_, shown, std::move(services)));
    }
    connections_[id] = Connection{window};
    if (services_.opened) services_.opened(window);
    sendPage(id);
}

void WebFront::sendPage(FrontServer::ConnectionID id) {
    auto connection = connections_.find(id);
    if (connection == connections_.end()) return;
    FrontPage* shown = page(connection->second.window);
    if (!shown) return;
    // The page message first, then what the page needs to know besides. Making it sends the
    // window's waiting changes to the pages that are drawn: this one gets them in its page.
    connection->second.drawn = false;
    server_->sendPage(id, shown->pageMessage(connection->second.textsTaken));
    server_->send(id, keysMessage());
    server_->send(id, windowsMessage());
    // Each file comes as one message: the page keeps back those the server would not take.
    server_->send(id, "{\"t\":\"limits\",\"file\":" + std::to_string(fileLimit_) + "}");
    connection->second.drawn = true;
}

void WebFront::closed(FrontServer::ConnectionID id) {
    // A page reloaded right after the person typed has sent keys and texts the host has yet to take:
    // they are taken all the same, and the connection goes after them.
    auto connection = connections_.find(id);
    if (connection == connections_.end()) return;
    const std::string window = connection->second.window;
    if (connection->second.inbox.empty()) connections_.erase(connection);
    else connection->second.gone = true;
    if (id == lastUsed_) lastUsed_.reset();
    // The window draws in the scheme of a page still showing it, not of the one that went.
    for (const auto& [other, kept] : connections_)
        if (other != id && kept.window == window && !kept.gone && kept.dark)
            if (std::shared_ptr<ui::NativeWindow> shown = ui::WindowList::shared().find(window)) {
                drawInScheme(*shown, *kept.dark);
                break;
            }
    if (window == mainWindow) return;
    // A window's page is its only place: once the last one has gone (and no reload brought one back
    // meanwhile), the window closes, as closing it on a desktop would.
    loop_.after(pageGraceTime, [weak = weak_from_this(), window] {
        auto self = weak.lock();
        if (!self || self->hasPage(window)) return;
        if (std::shared_ptr<ui::NativeWindow> shown = ui::WindowList::shared().find(window)) shown->performClose();
    });
}

void WebFront::drawInScheme(ui::NativeWindow& window, bool dark) {
    window.setAppearance(ui::NativeAppearance(dark ? ui::NativeAppearance::Name::darkAqua : ui::NativeAppearance::Name::aqua));
}

bool WebFront::hasPage(const std::string& window) const {
    return std::ranges::any_of(connections_, [&](const auto& entry) { return entry.second.window == window && !entry.second.gone; });
}

void WebFront::raised(const std::string& window) {
    // The page the person last used opens the window's page; none opens while they are on it.
    auto used = lastUsed_ ? connections_.find(*lastUsed_) : connections_.end();
    if (used == connections_.end() || used->second.window == window || !used->second.drawn) return;
    std::string message = "{\"t\":\"raise\",\"id\":";
    base::appendJsonString(message, window, base::JsonSlash::plain);
    server_->send(used->first, message + "}");
}

void WebFront::behind(FrontServer::ConnectionID id) {
    if (services_.log) services_.log("front.resync", "connection " + std::to_string(id) + " fell behind: drawn whole");
    sendPage(id);
}

void WebFront::sendToWindow(const std::string& window, const std::string& message) {
    for (auto& [id, connection] : connections_)
        if (connection.window == window && connection.drawn) server_->send(id, message);
}

void WebFront::sendToAll(const std::string& message) {
    for (auto& [id, connection] : connections_) server_->send(id, message);
}

std::string WebFront::windowsMessage() const {
    std::string message = "{\"t\":\"windows\",\"windows\":[";
    bool first = true;
    for (const std::shared_ptr<ui::NativeWindow>& window : ui::WindowList::shared().windows()) {
        if (window->identifier.empty()) continue;
        if (!first) message += ',';
        first = false;
        message += "{\"id\":";
        base::appendJsonString(message, window->identifier, base::JsonSlash::plain);
        message += ",\"title\":";
        base::appendJsonString(message, window->title, base::JsonSlash::plain);
        message += ",\"main\":";
        message += window->identifier == mainWindow ? "true}" : "false}";
    }
    return message + "]}";
}

void WebFront::windowsChanged() {
    sendToAll(windowsMessage());
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (ui::WindowList::shared().find(it->first)) {
            ++it;
            continue;
        }
        for (auto& [id, connection] : connections_)
            if (connection.window == it->first) {
                server_->send(id, "{\"t\":\"gone\"}");
                server_->close(id);
            }
        it = pages_.erase(it);
    }
}

void WebFront::received(FrontServer::ConnectionID id, const std::string& text) {
    auto connection = connections_.find(id);
    if (connection == connections_.end()) return drop("not opened", id);
    connection->second.inbox.emplace_back(text);
    if (connection->second.inbox.size() == 1) take(id);
}

void WebFront::receivedBinary(FrontServer::ConnectionID id, std::vector<std::uint8_t> bytes) {
    auto connection = connections_.find(id);
    if (connection == connections_.end()) return drop("bytes nobody waits for", id);
    connection->second.inbox.emplace_back(std::move(bytes));
    if (connection->second.inbox.size() == 1) take(id);
}

void WebFront::take(FrontServer::ConnectionID id) {
    for (;;) {
        auto connection = connections_.find(id);
        if (connection == connections_.end()) return;
        if (connection->second.inbox.empty()) {
            if (connection->second.gone) connections_.erase(connection);
            return;
        }
        Connection& taking = connection->second;
        auto* text = std::get_if<std::string>(&taking.inbox.front());
        const std::string_view type = text ? messageType(*text) : std::string_view();
        // A key typed after something that may move the keyboard (a click, say) waits once for the
        // work that started in its turn (a thread shown loads its draft, its composer takes the
        // keyboard) and for the views it changed, brought up to date now: it then goes where that
        // work put the keyboard. Keys typed in a row flow on as they come, however much the page
        // changes meanwhile (a streaming reply): each waiting a turn of a busy host would leave the
        // person's typing seconds behind.
        if (type == "key" && !taking.keysFlow && !taking.settled) {
            if (FrontPage* shown = page(taking.window)) shown->settle();
            taking.settled = true;
            std::weak_ptr<WebFront> weak = weak_from_this();
            loop_.post([weak, id] {
                if (auto self = weak.lock()) self->take(id);
            });
            return;
        }
        taking.keysFlow = taking.keysFlow && movesNoKeyboard(type);
        taking.settled = false;
        auto next = std::move(taking.inbox.front());
        // Left in place while it is taken: what arrives meanwhile queues behind it.
        if (text) takeText(id, std::get<std::string>(next));
        else takeBinary(id, std::get<std::vector<std::uint8_t>>(std::move(next)));
        connection = connections_.find(id);
        if (connection == connections_.end()) return;
        connection->second.inbox.pop_front();
    }
}

void WebFront::takeText(FrontServer::ConnectionID id, const std::string& text) {
    auto connection = connections_.find(id);
    if (connection == connections_.end()) return drop("not opened", id);
    FrontPage* shown = page(connection->second.window);
    if (!shown) return drop("its window closed", id);
    base::Json message;
    try {
        message = base::parseJson(text);
    } catch (const base::JsonError& error) {
        return drop(std::string("not JSON: ") + error.what(), id);
    }
    if (!message.asObject()) return drop("not a JSON object", id);
    lastUsed_ = id;
    try {
        // The event's kind ("click", "key", "scroll") in the name: each reaches different work.
        const std::string doing = "a page's \"" + message.stringAt("t").value_or("") + "\" event";
        rt::Doing named(doing);
        handle(id, connection->second, *shown, message);
    } catch (const std::exception& error) {
        drop(std::string("failed: ") + error.what(), id);
    }
}

void WebFront::takeBinary(FrontServer::ConnectionID id, std::vector<std::uint8_t> bytes) {
    auto connection = connections_.find(id);
    if (connection == connections_.end() || !connection->second.awaiting) return drop("bytes nobody waits for", id);
    FrontPage* shown = page(connection->second.window);
    if (!shown) return drop("its window closed", id);
    Connection::Awaiting& awaiting = *connection->second.awaiting;
    awaiting.received.push_back(std::move(bytes));
    if (awaiting.received.size() < awaiting.expected) return;
    Connection::Awaiting done = std::move(awaiting);
    connection->second.awaiting.reset();
    finishAwaiting(*shown, std::move(done));
}

void WebFront::handle(FrontServer::ConnectionID id, Connection& connection, FrontPage& page, const base::Json& message) {
    const std::string type = message.stringAt("t").value_or("");
    const std::optional<std::uint64_t> surface = surfaceKey(message);
    // A message sent before the page took in the host's newest drawing may name what that drawing
    // took away (a size, a selection of a view just closed): no fault of the page's, and nothing to
    // do. One about what the page was shown last is logged when it names nothing.
    // A message that names no drawing is taken as sent after the newest.
    const bool behind = message.find("d") && static_cast<std::uint64_t>(std::max(0.0, number(message, "d"))) < page.newestDrawing();
    auto missing = [&](const std::string& reason) {
        if (!behind) drop(reason, id);
    };
    // The view and element an event names; nothing (and, when `report`, a log line) when the page
    // shows neither.
    auto target = [&](bool report = true) -> std::optional<std::pair<ui::HostingView*, std::uint64_t>> {
        ui::HostingView* view = surface ? page.hostingView(*surface) : nullptr;
        if (!view) {
            if (report) missing(type + " for a view the page does not show");
            return std::nullopt;
        }
        std::optional<std::uint64_t> element = hexIdentity(message.find("e"));
        const ui::RenderedTree* tree = view->currentTree();
        if (!element || !tree || !tree->find(*element)) {
            if (report) missing(type + " for an element the view does not show");
            return std::nullopt;
        }
        return std::pair(view, *element);
    };
    // Pointer events carry the modifier keys held, for the actions they start.
    ui::HeldModifierKeys held(static_cast<ui::EventModifiers>(static_cast<std::uint8_t>(number(message, "m")) & 7));
    if (type == "tap") {
        if (auto t = target())
            t->first->tap(t->second, wholeNumber(message, "n") == 2 ? 2 : 1, ui::Point{number(message, "x"), number(message, "y")});
    } else if (type == "link") {
        if (auto t = target()) t->first->openLink(t->second, message.stringAt("href").value_or(""));
    } else if (type == "press") {
        if (auto t = target()) t->first->pressDown(t->second);
    } else if (type == "release") {
        if (auto t = target()) t->first->pressUp(t->second, flag(message, "inside"));
    } else if (type == "hover") {
        // The pointer resting where a view has just gone (closed by a key, say) that the page has not
        // drawn away yet hovers nothing: no fault of the page's.
        std::optional<std::pair<ui::HostingView*, std::uint64_t>> t;
        if (surface) t = target(false);
        if (hovered_ && (!surface || *hovered_ != *surface))
            if (ui::HostingView* previous = page.hostingView(*hovered_)) previous->setPointer(std::nullopt);
        hovered_ = t ? surface : std::nullopt;
        if (t) t->first->setPointer(t->second);
    } else if (type == "text") {
        const base::Json* value = message.find("v");
        if (!value || !value->asString()) return drop("text without a value", id);
        // The text is taken, and what was drawn until then (taking it may draw the old text once more,
        // as the field takes the focus) goes out before word that it is taken: the page keeps its own
        // text over every drawing older than that word.
        if (auto t = target()) t->first->setText(t->second, *value->asString());
        page.flush();
        connection.textsTaken = std::max(connection.textsTaken, static_cast<std::int64_t>(wholeNumber(message, "n")));
        server_->send(id, "{\"t\":\"typed\",\"n\":" + std::to_string(connection.textsTaken) + "}");
    } else if (type == "fieldfocus") {
        // The page's focus went into a field, or left one: the field's focus binding follows, unless
        // the host has given the focus elsewhere since. A field the host has taken away meanwhile
        // (a settings pane left, a palette closed) may still take the page's focus on its way out:
        // there is nothing left to focus.
        if (!flag(message, "left")) {
            if (auto t = target(false)) t->first->focus(t->second);
        } else if (ui::HostingView* view = surface ? page.hostingView(*surface) : nullptr) {
            if (view->focusedField() && view->focusedField() == hexIdentity(message.find("e"))) view->focus(std::nullopt);
        }
    } else if (type == "submit") {
        if (auto t = target()) t->first->submit(t->second);
    } else if (type == "dismiss") {
        if (auto t = target()) t->first->dismissSheet(t->second);
    } else if (type == "scroll") {
        if (auto t = target()) {
            std::optional<bool> atEnd;
            if (message.find("end")) atEnd = flag(message, "end");
            t->first->scroll(t->second, ui::Point{number(message, "x"), number(message, "y")}, atEnd);
        }
    } else if (type == "clip") {
        auto* clip = dynamic_cast<ui::NativeClipView*>(surface ? page.view(*surface) : nullptr);
        if (!clip) return missing("clip for a view that is no clip view the page shows");
        clip->scrolledByPage(ui::Point{number(message, "x"), number(message, "y")});
    } else if (type == "size" && message.find("e")) {
        // The size the page gave an element that reads or watches its own.
        if (auto t = target()) t->first->reportSize(t->second, ui::Size{number(message, "w"), number(message, "h")});
    } else if (type == "size" && surface && page.hostingView(*surface)) {
        // The place the page gives a hosting view: its scroll views scroll inside it.
        ui::HostingView& hosting = *page.hostingView(*surface);
        const ui::Size size{number(message, "w"), number(message, "h")};
        if (size.width > 0 && size.height > 0 && hosting.frame().size != size) hosting.setFrame({hosting.frame().origin, size});
    } else if (type == "key") {
        if (key(page, surface, message)) connection.keysFlow = true;
        // A numbered key is answered once taken, after what it drew: the page holds back its own
        // typing in a field until the keys typed into it here are there.
        if (message.find("n")) {
            page.settle();
            page.flush();
            server_->send(id, "{\"t\":\"keyed\",\"n\":" + std::to_string(wholeNumber(message, "n")) + "}");
        }
    } else if (type == "drag") {
        ui::HostingView* view = surface ? page.hostingView(*surface) : nullptr;
        if (!view) return missing("drag for a view the page does not show");
        const std::string phase = message.stringAt("phase").value_or("");
        const ui::Point at{number(message, "x"), number(message, "y")};
        const auto modifiers = static_cast<ui::EventModifiers>(static_cast<std::uint8_t>(number(message, "m")) & 7);
        if (phase == "begin") {
            if (auto t = target()) t->first->dragBegan(t->second, at);
        } else if (phase == "move") {
            view->dragMoved(at, modifiers);
        } else if (phase == "end") {
            view->dragEnded(at, modifiers);
        } else {
            drop("a drag of no known phase", id);
        }
    } else if (type == "down" || type == "move" || type == "exit" || type == "wheel" || type == "magnify" ||
               (type == "size" && surface && page.view(*surface) && page.view(*surface)->takesPointerEvents())) {
        ui::NativeView* view = surface ? page.view(*surface) : nullptr;
        if (!view || !view->takesPointerEvents()) return missing(type + " for a view that takes no pointer");
        const ui::Point at{number(message, "x"), number(message, "y")};
        const auto modifiers = static_cast<ui::EventModifiers>(static_cast<std::uint8_t>(number(message, "m")) & 7);
        if (type == "down") {
            view->mouseDown(ui::MouseEvent{at, std::max(1, wholeNumber(message, "n")), modifiers});
        } else if (type == "move") {
            view->mouseMoved(ui::PointerEvent{at, modifiers});
        } else if (type == "exit") {
            view->mouseExited(ui::PointerEvent{at, modifiers});
        } else if (type == "wheel") {
            view->scrollWheel(ui::ScrollWheelEvent{at, number(message, "dx"), number(message, "dy"), flag(message, "precise"),
                                                   modifiers});
        } else if (type == "magnify") {
            view->magnify(ui::MagnifyEvent{at, number(message, "v"), modifiers});
        } else {
            view->setFrame({view->frame().origin, ui::Size{number(message, "w"), number(message, "h")}});
        }
    } else if (type == "blur") {
        auto* text = dynamic_cast<ui::EditableTextView*>(surface ? page.view(*surface) : nullptr);
        if (text && page.window()->firstResponder() == text) {
            page.window()->makeFirstResponder(nullptr);
            text->setNeedsDisplay();
        }
    } else if (type == "focus" || type == "select" || type == "compose") {
        auto* text = dynamic_cast<ui::EditableTextView*>(surface ? page.view(*surface) : nullptr);
        if (!text) return missing(type + " for a view that is no text view the page shows");
        if (page.window()->firstResponder() != text) page.window()->makeFirstResponder(text);
        if (type == "select") {
            const std::int64_t start = wholeNumber(message, "start"), end = wholeNumber(message, "end");
            text->setSelectedRange({start, end - start});
        } else if (type == "compose") {
            const base::Json* value = message.find("v");
            if (!value || !value->asString()) return drop("compose without a value", id);
            composeText(*text, *value->asString(), flag(message, "end"));
        }
    } else if (type == "size" && surface && !page.view(*surface) && !page.hostingView(*surface)) {
        missing("size for a view the page does not show");
    } else if (type == "pointer" || type == "streamkey" || type == "size") {
        ui::NativeView* view = surface ? page.view(*surface) : nullptr;
        if (!view || !streamsFrames(*view)) return missing(type + " for a view that streams no frames");
        const ui::Size size{number(message, "w"), number(message, "h")};
        if (type == "size") {
            fitStream(*view, size);
        } else if (type == "pointer") {
            const std::string kind = message.stringAt("kind").value_or("");
            StreamPointer pointer;
            if (kind == "down") pointer.kind = StreamPointer::Kind::down;
            else if (kind == "up") pointer.kind = StreamPointer::Kind::up;
            else if (kind == "move") pointer.kind = StreamPointer::Kind::move;
            else if (kind == "wheel") pointer.kind = StreamPointer::Kind::wheel;
            else return drop("a pointer event of no known kind", id);
            pointer.button = wholeNumber(message, "button");
            pointer.clicks = wholeNumber(message, "n");
            pointer.at = ui::Point{number(message, "x"), number(message, "y")};
            pointer.size = size;
            pointer.deltaX = number(message, "dx");
            pointer.deltaY = number(message, "dy");
            streamPointer(*view, pointer);
        } else {
            streamKey(*view, message.stringAt("key").value_or(""), message.stringAt("code").value_or(""),
                      message.stringAt("text").value_or(""), flag(message, "down"));
        }
    } else if (type == "input") {
        const base::Json* value = message.find("v");
        if (!value || !value->asString()) return drop("input without a value", id);
        auto* terminal = dynamic_cast<TerminalView*>(surface ? page.view(*surface) : nullptr);
        if (!terminal) return missing("input for a view that is no terminal the page shows");
        if (page.window()->firstResponder() != terminal) page.window()->makeFirstResponder(terminal);
        if (!terminal->type(*value->asString())) drop("input for a terminal that takes none", id);
    } else if (type == "cells") {
        auto* terminal = dynamic_cast<TerminalView*>(surface ? page.view(*surface) : nullptr);
        if (!terminal) return missing("cells for a view that is no terminal the page shows");
        if (!terminal->fitCells(wholeNumber(message, "rows"), wholeNumber(message, "cols")))
            drop("cells no terminal takes", id);
    } else if (type == "dragstart") {
        dragged_.reset();
        if (auto t = target()) dragged_ = t->first->dragItem(t->second);
    } else if (type == "drop" || type == "paste") {
        Connection::Awaiting awaiting;
        awaiting.paste = type == "paste";
        if (!awaiting.paste && surface && dynamic_cast<ui::EditableTextView*>(page.view(*surface))) {
            awaiting.surface = *surface;  // the text view takes the drop itself
        } else if (!awaiting.paste) {
            auto t = target();
            if (!t) return;
            awaiting.surface = *surface;
            awaiting.element = t->second;
        } else if (surface) {
            awaiting.surface = *surface;
        }
        if (const std::string* text = message.find("text") ? message.find("text")->asString() : nullptr)
            awaiting.text = *text;
        if (const base::JsonArray* files = message.find("files") ? message.find("files")->asArray() : nullptr)
            for (const base::Json& name : *files)
                if (const std::string* given = name.asString()) awaiting.names.push_back(*given);
        if (awaiting.names.size() > attachmentLimit) return drop("too many files", id);
        if (const base::JsonArray* refused = message.find("refused") ? message.find("refused")->asArray() : nullptr) {
            std::string names;
            for (const base::Json& name : *refused)
                if (const std::string* given = name.asString()) names += (names.empty() ? "" : ", ") + plainFileName(*given);
            if (!names.empty()) tellRefused(names);
            if (awaiting.names.empty() && !awaiting.text) return;
        }
        awaiting.expected = awaiting.names.size();
        awaiting.internal = !awaiting.paste && flag(message, "internal");
        if (awaiting.expected > 0) {
            connection.awaiting = std::move(awaiting);
            return;
        }
        finishAwaiting(page, std::move(awaiting));
    } else if (type == "copy") {
        const base::Json* text = message.find("text");
        if (!text || !text->asString()) return drop("copy without text", id);
        ui::Pasteboard& pasteboard = ui::Pasteboard::general();
        pasteboard.clearContents();
        pastedChange_ = pasteboard.changeCount() + 1;
        pasteboard.setString(*text->asString());
    } else if (type == "edit") {
        const std::string command = message.stringAt("command").value_or("");
        if (command == "undo") page.window()->performEditCommand(ui::EditCommand::undo);
        else if (command == "redo") page.window()->performEditCommand(ui::EditCommand::redo);
        else drop("an edit command of no known kind", id);
    } else if (type == "scheme") {
        connection.dark = flag(message, "dark");
        drawInScheme(*page.window(), *connection.dark);
    } else if (type == "display") {
        // One person's preferences: the page that told them last speaks for every window.
        ui::AccessibilityDisplay& display = ui::AccessibilityDisplay::shared();
        display.setReduceMotion(flag(message, "reduceMotion"));
        display.setIncreaseContrast(flag(message, "increaseContrast"));
    } else if (type == "scale") {
        page.window()->setBackingScaleFactor(number(message, "v"));
    } else if (type == "resize") {
        if (flag(message, "end")) page.window()->endLiveResize();
        else page.window()->beginLiveResize();
    } else if (type == "resync") {
        if (services_.log)
            services_.log("front.resync", "connection " + std::to_string(id) + " could not apply a patch (" +
                                              message.stringAt("why").value_or("no reason given").substr(0, 200) + "): drawn whole");
        sendPage(id);
    } else {
        drop("unknown message \"" + type + "\"", id);
    }
}

bool WebFront::key(FrontPage& page, std::optional<std::uint64_t> surface, const base::Json& message) {
    const std::string name = message.stringAt("key").value_or("");
    const bool shift = flag(message, "shift"), control = flag(message, "ctrl"), option = flag(message, "alt"),
               meta = flag(message, "meta");
    // Pressed in a dialog the page shows: the views behind it hear nothing of it.
    bool modal = flag(message, "modal");
    // The browser's own key, when the page sent it, else the binding's name for it.
    std::optional<ui::KeyEvent> event;
    if (std::optional<std::string> browserKey = message.stringAt("k"))
        event = ui::keyEventFromBrowser({*browserKey, message.stringAt("code").value_or(""), shift, control, option, meta});
    KeyBinding::Modifiers base;
    if (shift) base = base | KeyBinding::Modifiers{KeyBinding::Modifiers::shift};
    if (option) base = base | KeyBinding::Modifiers{KeyBinding::Modifiers::option};
    // Control stands for Command on this keyboard; a binding that names Control itself is tried next.
    KeyBinding::Modifiers asCommand = base;
    if (control || meta) asCommand = asCommand | KeyBinding::Modifiers{KeyBinding::Modifiers::command};
    KeyBinding::Modifiers asControl = base;
    if (meta) asControl = asControl | KeyBinding::Modifiers{KeyBinding::Modifiers::command};
    if (control) asControl = asControl | KeyBinding::Modifiers{KeyBinding::Modifiers::control};
    std::optional<KeyBinding> parsed = name.empty() ? std::nullopt : KeyBinding::parse(name);
    if (parsed && parsed->modifiers() != KeyBinding::Modifiers()) parsed.reset();
    if (!parsed && !event) {
        drop("a key that is no key", 0);
        return false;
    }
    if (!event) event = ui::KeyEvent::keyDown(keyPress(KeyBinding(parsed->key(), asControl)));
    event->window = page.window();
    // The window's local monitors see the key first, with the modifiers as pressed.
    std::optional<ui::KeyEvent> passed = ui::monitorKeyDown(std::move(*event));
    if (!passed) return false;
    // A key pressed in a text view the page edits makes it the first responder before anything
    // else hears the key: the Edit menu's commands (Select All, Undo) act on it. A key from a text
    // view the window no longer shows (a click left its thread), or from no text view, goes to the
    // text view that has the keyboard: the host handled the click first, so the keys typed after it
    // go where it put the focus, before the page has drawn it there.
    // A dialog the host opened that the page had not drawn yet when the key was pressed (a palette's
    // key, its command's name typed right after it) takes the key all the same: its field the
    // characters and Return, the dialog the other keys. Nothing behind it hears of it.
    std::optional<ShownModal> opened = shownModal(page);
    if (opened) modal = true;
    if (opened && opened->field && !control && !meta && !option) {
        if (typesCharacter(passed->characters) && opened->view->type(*opened->field, passed->characters)) return true;
        if (passed->characters == "\r" && opened->view->submit(*opened->field)) return true;
    }
    ui::EditableTextView* text = nullptr;
    if (!modal) {
        text = surface ? dynamic_cast<ui::EditableTextView*>(page.view(*surface)) : nullptr;
        if (!text || !shownIn(page, *text)) text = dynamic_cast<ui::EditableTextView*>(page.window()->firstResponder());
        if (text && !shownIn(page, *text)) text = nullptr;
    }
    if (text && page.window()->firstResponder() != text) page.window()->makeFirstResponder(text);
    // A character typed before the page has put its keyboard into the field the host focused (the
    // click that focused it is still on its way to being drawn) goes into that field, where the
    // page's keyboard goes next.
    // A terminal the host gave the keyboard (a new terminal tab) that the page has not focused yet
    // takes the characters and Return typed meanwhile.
    if (!text && !modal && !control && !meta && !option &&
        (typesCharacter(passed->characters) || passed->characters == "\r"))
        if (auto* terminal = dynamic_cast<TerminalView*>(page.window()->firstResponder());
            terminal && shownIn(page, *terminal) && terminal->type(passed->characters))
            return true;
    if (!text && !modal && !control && !meta && !option && typesCharacter(passed->characters)) {
        ui::HostingView* shown = surface ? page.hostingView(*surface) : nullptr;
        if (!shown || !shown->focusedField())
            for (ui::HostingView* view : page.hostingViews())
                if (view->focusedField()) shown = view;
        if (shown && shown->focusedField() && shown->type(*shown->focusedField(), passed->characters)) return true;
    }
    std::optional<KeyBinding> primary, secondary;
    if (parsed) {
        primary = KeyBinding(parsed->key(), asCommand);
        secondary = KeyBinding(parsed->key(), asControl);
        if (services_.command && (services_.command(*primary) || (*secondary != *primary && services_.command(*secondary))))
            return false;
    }
    // A text view the page edits takes every other key, Control standing for Command there too.
    if (text) {
        if (passed->holds(ui::ModifierFlag::control))
            passed->modifierFlags = (passed->modifierFlags & ~ui::ModifierFlag::control) | ui::ModifierFlag::command;
        text->keyDown(*passed);
        return true;
    }
    std::optional<ui::KeyPress> press;
    if (primary) press = keyPress(*primary);
    // The Edit menu's key equivalents go to the first responder that answers them.
    if (press)
        if (std::optional<ui::EditCommand> command = ui::editCommand(*press))
            if (page.window()->performEditCommand(*command)) return false;
    // A first responder that takes keys itself (a canvas, a native view) hears them by key code; what
    // it leaves goes on to its superviews. Streams and terminals take theirs as they come.
    ui::NativeView* responder = page.window()->firstResponder();
    if (!modal && responder && shownIn(page, *responder) && responder->acceptsFirstResponder() && !streamsFrames(*responder) &&
        !dynamic_cast<TerminalView*>(responder) && (press || passed->keyCode != ui::KeyCode::unknown)) {
        responder->keyDown(*passed);
        return false;
    }
    if (!press) return false;
    if (surface)
        if (ui::HostingView* focused = page.hostingView(*surface); focused && focused->key(*press)) return false;
    if (opened) opened->view->key(*press);
    if (modal) return false;
    for (ui::HostingView* view : page.hostingViews())
        if (view->key(*press)) break;
    return false;
}

std::vector<ui::PasteboardItem> WebFront::savedFiles(const std::vector<std::string>& names,
                                                     std::vector<std::vector<std::uint8_t>> contents) {
    std::vector<ui::PasteboardItem> items;
    if (names.empty()) return items;
    // Each file comes as the bytes the browser sent under its plain name; a copy in a fresh folder
    // of the host's own making, closed to others, adds its file URL for views that open files.
    const std::filesystem::path folder = services_.dropFolder / randomFolderName();
    const bool made = base::makePrivateFolder(services_.dropFolder) && ::mkdir(folder.c_str(), 0700) == 0;
    if (!made && services_.log) services_.log("front.drop.failed", "cannot make " + folder.string());
    for (std::size_t i = 0; i < names.size() && i < contents.size(); ++i) {
        ui::PasteboardItem item;
        ui::addDroppedFile(item, ui::DroppedFile{plainFileName(names[i]), std::move(contents[i])});
        if (made) {
            std::filesystem::path file = folder / plainFileName(names[i]);
            try {
                base::writeFileAtomically(file, item.at(std::string(ui::droppedFileContents)), base::AtomicWriteOptions{.mode = 0600});
                const std::string url = URL::fileURL(file.string()).string();
                item.emplace(std::string(ui::Pasteboard::fileURL), std::vector<std::uint8_t>(url.begin(), url.end()));
            } catch (const std::exception& failure) {
                if (services_.log) services_.log("front.drop.failed", "cannot write " + file.string() + ": " + failure.what());
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

void WebFront::finishAwaiting(FrontPage& page, Connection::Awaiting awaiting) {
    if (awaiting.paste) {
        ui::Pasteboard& pasteboard = ui::Pasteboard::general();
        ui::PasteboardItem item;
        if (awaiting.text) item.emplace(std::string(ui::Pasteboard::plainText), std::vector<std::uint8_t>(awaiting.text->begin(), awaiting.text->end()));
        if (!awaiting.received.empty()) item.emplace(std::string(ui::Pasteboard::png), std::move(awaiting.received.front()));
        if (item.empty()) return;
        // The browser's clipboard holding the text the pasteboard gave it: what the pasteboard holds
        // besides (copied steps) stays.
        const bool same = awaiting.received.empty() && awaiting.text && pasteboard.string() == awaiting.text;
        if (same) {
            base::Json paste = base::Json::object({{"key", "v"}, {"ctrl", true}});
            key(page, awaiting.surface ? std::optional(awaiting.surface) : std::nullopt, paste);
            return;
        }
        pasteboard.clearContents();
        pastedChange_ = pasteboard.changeCount() + 1;
        pasteboard.writeItems({std::move(item)});
        // A text view pastes at once, as its paste action does; elsewhere the paste key is pressed.
        if (auto* text = awaiting.surface ? dynamic_cast<ui::EditableTextView*>(page.view(awaiting.surface)) : nullptr) {
            if (page.window()->firstResponder() != text) page.window()->makeFirstResponder(text);
            text->paste();
            return;
        }
        base::Json paste = base::Json::object({{"key", "v"}, {"ctrl", true}});
        key(page, awaiting.surface ? std::optional(awaiting.surface) : std::nullopt, paste);
        return;
    }
    ui::HostingView* view = page.hostingView(awaiting.surface);
    auto* text = dynamic_cast<ui::EditableTextView*>(page.view(awaiting.surface));
    if (!view && !text) return;
    std::vector<ui::PasteboardItem> items = savedFiles(awaiting.names, std::move(awaiting.received));
    if (awaiting.text)
        items.push_back(ui::PasteboardItem{{std::string(ui::Pasteboard::plainText),
                                            std::vector<std::uint8_t>(awaiting.text->begin(), awaiting.text->end())}});
    if (awaiting.internal && dragged_) items.push_back(*std::exchange(dragged_, std::nullopt));
    if (items.empty()) return;
    bool taken = false;
    if (text) {
        ui::Pasteboard dragged;
        dragged.writeItems(std::move(items));
        taken = text->performDragOperation(dragged);
    } else {
        taken = view->drop(awaiting.element, items);
    }
    if (!taken && services_.log) services_.log("front.drop.refused", "nothing there takes what was dropped");
}

}  // namespace vexo::host
