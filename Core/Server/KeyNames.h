#pragma once

// Named keys as clients write them: "Enter", "Tab", "Escape", "Backspace", "Up", "Down", "Left",
// "Right", "Home", "End", "PageUp", "PageDown", "Insert", "Delete", "Space", "F1" to "F12" (any
// letter case), or one character ("y", "é"), each optionally prefixed by modifiers "C-" (control),
// "M-" (meta/alt) and "S-" (shift) in any order: "C-c", "M-Enter", "S-Tab". The screen turns a key
// into the bytes the program expects in its current keyboard mode.

#include <vterm.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexo::core {

struct Key {
    VTermKey special = VTERM_KEY_NONE;  // a named key, or VTERM_KEY_NONE for a character
    std::uint32_t character = 0;        // the Unicode scalar of a character key
    VTermModifier modifiers = VTERM_MOD_NONE;
};

// Nothing for a name that is not a key.
std::optional<Key> parseKeyName(std::string_view name);

}  // namespace vexo::core
