#pragma once

// Key-down events as a window receives them, and local monitors of them: a monitor sees every
// key-down the host delivers to any window, before the window's first responder and its
// shortcuts, and returns the event to pass it on or nothing to consume it. Monitors are added and
// removed by token and run in the order they were added. Also whether a window's first responder
// edits text (a focused text field of a hosting view, or a text view), and resigning it.
// The event type itself is UI/KeyEvent.h.
// Main thread.

#include "UI/Export.h"
#include "UI/KeyEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::ui {

class NativeWindow;

using KeyMonitorHandler = std::function<std::optional<KeyEvent>(const KeyEvent&)>;

struct KeyMonitorToken {
    std::uint64_t id = 0;
    friend bool operator==(const KeyMonitorToken&, const KeyMonitorToken&) = default;
};

VEXO_UI_EXPORT KeyMonitorToken addLocalKeyDownMonitor(KeyMonitorHandler handler);
// Removing a token twice, or one never given, does nothing.
VEXO_UI_EXPORT void removeKeyMonitor(KeyMonitorToken token);
VEXO_UI_EXPORT std::size_t keyMonitorCountForTesting();

// Runs the monitors over the event; nothing when one consumed it.
VEXO_UI_EXPORT std::optional<KeyEvent> monitorKeyDown(KeyEvent event);

// A key pressed in the window, delivered as the host delivers it: the monitors first, then the
// window's first responder when it is a native view (a text view, a view that takes keys; what
// it leaves goes on to its superviews), else the hosting views of the window (the one holding the
// focused field first). Whether anything took it.
VEXO_UI_EXPORT bool sendKeyDown(NativeWindow& window, const KeyPress& press);

// Whether the window's first responder edits text: a text view (editable or not), or a hosting
// view's text field that has the keyboard focus.
VEXO_UI_EXPORT bool editsText(const NativeWindow& window);
// Ends text editing in the window: no first responder, no focused field.
VEXO_UI_EXPORT void endTextEditing(NativeWindow& window);

}  // namespace vexo::ui
