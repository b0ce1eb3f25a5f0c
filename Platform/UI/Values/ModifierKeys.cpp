// The modifier keys of the input event being handled.

#include "UI/ModifierKeys.h"

namespace vexo::ui {

namespace {

EventModifiers heldModifierKeys = EventModifiers::none;

}  // namespace

EventModifiers currentModifierKeys() { return heldModifierKeys; }

HeldModifierKeys::HeldModifierKeys(EventModifiers keys) : previous_(heldModifierKeys) { heldModifierKeys = keys; }

HeldModifierKeys::~HeldModifierKeys() { heldModifierKeys = previous_; }

}  // namespace vexo::ui
