#pragma once

// Key events as windows and their views receive them: the platform's virtual key code, its modifier
// flag word, the characters the key types and the key's own character, and the window it was
// pressed in. Key codes follow the ANSI layout; the web front maps the browser's keys onto them
// here. Plain values, any thread.

#include "UI/Keyboard.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexo::ui {

class NativeWindow;

// Virtual key codes of the keys views decide on; the others come from `keyCode`.
struct KeyCode {
    static constexpr std::uint16_t returnKey = 36;
    static constexpr std::uint16_t tab = 48;
    static constexpr std::uint16_t space = 49;
    static constexpr std::uint16_t deleteBackward = 51;
    static constexpr std::uint16_t escape = 53;
    static constexpr std::uint16_t deleteForward = 117;
    static constexpr std::uint16_t keypadEnter = 76;
    static constexpr std::uint16_t leftArrow = 123;
    static constexpr std::uint16_t rightArrow = 124;
    static constexpr std::uint16_t downArrow = 125;
    static constexpr std::uint16_t upArrow = 126;
    static constexpr std::uint16_t unknown = 0xFFFF;
};

// Bits of the modifier flag word. The device-independent flags are its upper 16 bits; arrow keys
// carry the numeric pad and function flags.
struct ModifierFlag {
    static constexpr std::uint32_t capsLock = 0x10000;
    static constexpr std::uint32_t shift = 0x20000;
    static constexpr std::uint32_t control = 0x40000;
    static constexpr std::uint32_t option = 0x80000;
    static constexpr std::uint32_t command = 0x100000;
    static constexpr std::uint32_t numericPad = 0x200000;
    static constexpr std::uint32_t help = 0x400000;
    static constexpr std::uint32_t function = 0x800000;
    static constexpr std::uint32_t deviceIndependentMask = 0xffff0000;
};

struct KeyEvent {
    std::uint16_t keyCode = KeyCode::unknown;
    std::uint32_t modifierFlags = 0;
    std::string characters;  // UTF-8; empty for keys that type nothing
    // The key's own character as a key equivalent writes it (the arrows and other special keys as
    // the platform's private-use characters); Shift is not ignored.
    std::string charactersIgnoringModifiers;
    std::weak_ptr<NativeWindow> window;  // where it was pressed; none for a view's own test

    std::uint32_t deviceIndependentFlags() const { return modifierFlags & ModifierFlag::deviceIndependentMask; }
    bool holds(std::uint32_t flag) const { return (modifierFlags & flag) != 0; }
    // The modifier flags as the layer's modifier set.
    EventModifiers modifiers() const;
    // The key as a key press, for shortcuts.
    KeyPress press() const;

    // The event of a key pressed in `window`. Special keys (arrows, Home, Delete forward…) type
    // nothing; the others type their character.
    static KeyEvent keyDown(const KeyPress& press, std::weak_ptr<NativeWindow> window = {});
};

// The key code of a key equivalent on the ANSI layout (letters in either case), or KeyCode::unknown.
std::uint16_t keyCode(const KeyEquivalent& key);
// The flag word of a modifier set, and back.
std::uint32_t modifierFlags(EventModifiers modifiers);
EventModifiers eventModifiers(std::uint32_t flags);

// What the browser reports of a key (its `key` and `code` values and the four modifier flags)
// as the platform's key event: the key code on the ANSI layout, the modifier flags (arrows and
// keypad Enter carry the numeric pad flag, arrows also the function flag), the characters a
// printable key types (Return types "\r"), and the key's character as a key equivalent. Named keys
// the layer does not know, and modifier keys alone, give KeyCode::unknown and no characters.
struct BrowserKey {
    std::string key;
    std::string code;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
};
KeyEvent keyEventFromBrowser(const BrowserKey& browser);

}  // namespace vexo::ui
