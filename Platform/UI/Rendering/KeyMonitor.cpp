// Local key-down monitors, key codes, and the text-editing state of a window.

#include "UI/KeyMonitor.h"

#include "UI/HostingView.h"
#include "UI/NativeView.h"
#include "UI/TextView.h"

#include <map>
#include <utility>
#include <vector>

namespace vexo::ui {

namespace {

struct Monitors {
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::shared_ptr<const KeyMonitorHandler>> handlers;
};

Monitors& monitors() {
    static Monitors all;
    return all;
}

void collectHostingViews(NativeView& view, std::vector<HostingView*>& out) {
    if (auto* hosting = dynamic_cast<HostingView*>(&view)) out.push_back(hosting);
    for (const auto& sub : view.subviews()) collectHostingViews(*sub, out);
}

std::vector<HostingView*> hostingViews(const NativeWindow& window) {
    std::vector<HostingView*> views;
    if (window.contentView()) collectHostingViews(*window.contentView(), views);
    return views;
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::uint16_t keyCode(const KeyEquivalent& key) {
    static const std::map<std::string, std::uint16_t> codes{
        {"a", 0},   {"s", 1},   {"d", 2},   {"f", 3},   {"h", 4},   {"g", 5},   {"z", 6},   {"x", 7},
        {"c", 8},   {"v", 9},   {"b", 11},  {"q", 12},  {"w", 13},  {"e", 14},  {"r", 15},  {"y", 16},
        {"t", 17},  {"1", 18},  {"2", 19},  {"3", 20},  {"4", 21},  {"6", 22},  {"5", 23},  {"=", 24},
        {"9", 25},  {"7", 26},  {"-", 27},  {"8", 28},  {"0", 29},  {"]", 30},  {"o", 31},  {"u", 32},
        {"[", 33},  {"i", 34},  {"p", 35},  {"l", 37},  {"j", 38},  {"'", 39},  {"k", 40},  {";", 41},
        {"\\", 42}, {",", 43},  {"/", 44},  {"n", 45},  {"m", 46},  {".", 47},  {"`", 50},  {"\r", 36},
        {"\t", 48}, {" ", 49},  {"\x7f", 51}, {"\x1b", 53},
        {KeyEquivalent::leftArrow().character, 123},  {KeyEquivalent::rightArrow().character, 124},
        {KeyEquivalent::downArrow().character, 125},  {KeyEquivalent::upArrow().character, 126},
        {KeyEquivalent::home().character, 115},       {KeyEquivalent::end().character, 119},
        {KeyEquivalent::pageUp().character, 116},     {KeyEquivalent::pageDown().character, 121},
        {KeyEquivalent::deleteForward().character, 117},
    };
    auto found = codes.find(lowered(key.character));
    return found == codes.end() ? KeyDownEvent::unknownKeyCode : found->second;
}

KeyDownEvent KeyDownEvent::keyDown(const KeyPress& press, const std::shared_ptr<NativeWindow>& window) {
    KeyDownEvent event;
    event.window = window;
    event.keyCode = ui::keyCode(press.key);
    event.modifiers = press.modifiers;
    event.charactersIgnoringModifiers = press.key.character;
    event.characters = press.key.character;
    return event;
}

KeyPress KeyDownEvent::press() const { return KeyPress{KeyEquivalent{charactersIgnoringModifiers}, modifiers}; }

KeyMonitorToken addLocalKeyDownMonitor(KeyMonitorHandler handler) {
    Monitors& all = monitors();
    const std::uint64_t id = all.next++;
    all.handlers.emplace(id, std::make_shared<const KeyMonitorHandler>(std::move(handler)));
    return KeyMonitorToken{id};
}

void removeKeyMonitor(KeyMonitorToken token) { monitors().handlers.erase(token.id); }

std::size_t keyMonitorCountForTesting() { return monitors().handlers.size(); }

std::optional<KeyDownEvent> monitorKeyDown(KeyDownEvent event) {
    // A handler may add or remove monitors: run over a copy, skipping those removed meanwhile.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const KeyMonitorHandler>>> handlers(
        monitors().handlers.begin(), monitors().handlers.end());
    for (const auto& [id, handler] : handlers) {
        if (!monitors().handlers.contains(id)) continue;
        std::optional<KeyDownEvent> passed = (*handler)(event);
        if (!passed) return std::nullopt;
        event = std::move(*passed);
    }
    return event;
}

bool sendKeyDown(NativeWindow& window, const KeyPress& press) {
    std::optional<KeyDownEvent> event = monitorKeyDown(KeyDownEvent::keyDown(press, window.shared_from_this()));
    if (!event) return true;
    const KeyPress passed = event->press();
    std::vector<HostingView*> views = hostingViews(window);
    for (HostingView* view : views)
        if (view->focusedField() && view->key(passed)) return true;
    for (HostingView* view : views)
        if (!view->focusedField() && view->key(passed)) return true;
    return false;
}

bool editsText(const NativeWindow& window) {
    if (dynamic_cast<TextView*>(window.firstResponder())) return true;
    for (HostingView* view : hostingViews(window))
        if (view->focusedField()) return true;
    return false;
}

void endTextEditing(NativeWindow& window) {
    window.makeFirstResponder(nullptr);
    for (HostingView* view : hostingViews(window))
        if (view->focusedField()) view->focus(std::nullopt);
}

}  // namespace vexo::ui
