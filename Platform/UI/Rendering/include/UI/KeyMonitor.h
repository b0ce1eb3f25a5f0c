#pragma once

// Key-down events as a window receives them, and local monitors of them: a monitor sees every
// key-down the host delivers to any window, before the window's first responder and its
// shortcuts, and returns the event to pass it on or nothing to consume it. Monitors are added and
// removed by token and run in the order they were added. Also whether a window's first responder
// edits text (a focused text field of a hosting view, or a text view), and resigning it.
// Main thread.

#include "UI/Export.h"
#include "UI/Keyboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo::ui {

class NativeWindow;

struct KeyDownEvent {
    std::weak_ptr<NativeWindow> window;
    // The platform's virtual key code (kVK_ANSI_*, the arrows 123 to 126); 0xFFFF when unknown.
    std::uint16_t keyCode = 0xFFFF;
    std::string characters;
    std::string charactersIgnoringModifiers;
    EventModifiers modifiers = EventModifiers::none;

    static constexpr std::uint16_t unknownKeyCode = 0xFFFF;
    // The event of a key pressed in `window`; a letter typed with Shift comes as the upper case.
    static KeyDownEvent keyDown(const KeyPress& press, const std::shared_ptr<NativeWindow>& window);
    KeyPress press() const;
};

// The key code of a key equivalent on the ANSI layout, or KeyDownEvent::unknownKeyCode.
VEXO_UI_EXPORT std::uint16_t keyCode(const KeyEquivalent& key);

using KeyMonitorHandler = std::function<std::optional<KeyDownEvent>(const KeyDownEvent&)>;

struct KeyMonitorToken {
    std::uint64_t id = 0;
    friend bool operator==(const KeyMonitorToken&, const KeyMonitorToken&) = default;
};

VEXO_UI_EXPORT KeyMonitorToken addLocalKeyDownMonitor(KeyMonitorHandler handler);
// Removing a token twice, or one never given, does nothing.
VEXO_UI_EXPORT void removeKeyMonitor(KeyMonitorToken token);
VEXO_UI_EXPORT std::size_t keyMonitorCountForTesting();

// Runs the monitors over the event; nothing when one consumed it.
VEXO_UI_EXPORT std::optional<KeyDownEvent> monitorKeyDown(KeyDownEvent event);

// A key pressed in the window, delivered as the host delivers it: the monitors first, then the
// hosting views of the window (the one holding the focused field first). Whether anything took it.
VEXO_UI_EXPORT bool sendKeyDown(NativeWindow& window, const KeyPress& press);

// Whether the window's first responder edits text: a text view, or a hosting view's text field
// that has the keyboard focus.
VEXO_UI_EXPORT bool editsText(const NativeWindow& window);
// Ends text editing in the window: no first responder, no focused field.
VEXO_UI_EXPORT void endTextEditing(NativeWindow& window);

}  // namespace vexo::ui
