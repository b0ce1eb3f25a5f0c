#pragma once

// The modifier keys held during the input event being handled, for actions that change what they
// do with them (Option to open with the system, Command for a new pane). Whoever delivers an event
// sets them for its handling with a `HeldModifierKeys`; outside an event none are held. Main thread.

#include "UI/Keyboard.h"

namespace vexo::ui {

// The modifier keys of the event being handled; none outside one.
EventModifiers currentModifierKeys();

// Makes `keys` the current modifier keys until destroyed; the previous ones come back after.
class HeldModifierKeys {
public:
    explicit HeldModifierKeys(EventModifiers keys);
    ~HeldModifierKeys();
    HeldModifierKeys(const HeldModifierKeys&) = delete;
    HeldModifierKeys& operator=(const HeldModifierKeys&) = delete;

private:
    EventModifiers previous_;
};

}  // namespace vexo::ui
