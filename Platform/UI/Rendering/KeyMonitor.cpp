// Local key-down monitors, key codes, and the text-editing state of a window.

#include "UI/KeyMonitor.h"

#include "UI/EditableTextView.h"
#include "UI/HostingView.h"
#include "UI/NativeView.h"

#include <map>
#include <utility>
#include <vector>

namespace vexo::ui {

namespace {

// Runs key-down events through a shared table of handlers and then through a window's views. In
// sendKeyDown the monitors come first; an event they let through goes to a native first responder
// if there is one, and otherwise to the hosting views, those with a focused field before the rest.
// The same search for hosting views also serves to tell whether text is being edited and to end
// that editing.
struct Monitors {
    std::uint64_t next = 1;
    // Shared, so a handler that removes itself stays alive through the copy held by monitorKeyDown
    // until its call has returned.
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

}  // namespace

KeyMonitorToken addLocalKeyDownMonitor(KeyMonitorHandler handler) {
    Monitors& all = monitors();
    // Ids only go up, so the map's order is the order of adding.
    const std::uint64_t id = all.next++;
    all.handlers.emplace(id, std::make_shared<const KeyMonitorHandler>(std::move(handler)));
    return KeyMonitorToken{id};
}

void removeKeyMonitor(KeyMonitorToken token) { monitors().handlers.erase(token.id); }

std::size_t keyMonitorCountForTesting() { return monitors().handlers.size(); }

// Each handler gets the event as the one before it returned it; nullopt swallows the event and
// ends the run.
std::optional<KeyEvent> monitorKeyDown(KeyEvent event) {
    // A handler may add or remove monitors: run over a copy, skipping those removed meanwhile.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const KeyMonitorHandler>>> handlers(
        monitors().handlers.begin(), monitors().handlers.end());
    for (const auto& [id, handler] : handlers) {
        if (!monitors().handlers.contains(id)) continue;
        std::optional<KeyEvent> passed = (*handler)(event);
        if (!passed) return std::nullopt;
        event = std::move(*passed);
    }
    return event;
}

bool sendKeyDown(NativeWindow& window, const KeyPress& press) {
    std::optional<KeyEvent> event = monitorKeyDown(KeyEvent::keyDown(press, window.weak_from_this()));
    // A swallowed event counts as handled, though no view has seen it.
    if (!event) return true;
    // A native first responder hears the key first (a text view, a view that steps with the
    // arrows); what it leaves goes on to its superviews.
    if (NativeView* responder = window.firstResponder(); responder && !dynamic_cast<HostingView*>(responder)) {
        responder->keyDown(*event);
        // keyDown reports nothing back, so the key counts as handled even when the whole chain
        // ignores it.
        return true;
    }
    const KeyPress passed = event->press();
    std::vector<HostingView*> views = hostingViews(window);
    for (HostingView* view : views)
        if (view->focusedField() && view->key(passed)) return true;
    for (HostingView* view : views)
        if (!view->focusedField() && view->key(passed)) return true;
    return false;
}

bool editsText(const NativeWindow& window) {
    if (dynamic_cast<EditableTextView*>(window.firstResponder()))
        return true;
    for (HostingView* view : hostingViews(window))
        if (view->focusedField()) return true;
    return false;
}

void endTextEditing(NativeWindow& window) {
    // Editing can live in a native first responder or in a hosting view's focused field, the two
    // places editsText looks, so both are cleared.
    window.makeFirstResponder(nullptr);
    for (HostingView* view : hostingViews(window))
        if (view->focusedField()) view->focus(std::nullopt);
}

}  // namespace vexo::ui
