#pragma once

// Key events as native views receive them: the platform's virtual key code, its modifier flag word
// and the characters the key types. The web front maps the browser's keys onto these codes. Plain
// values, any thread.

#include <cstdint>
#include <string>

namespace vexo::ui {

// Virtual key codes of the keys views decide on.
struct KeyCode {
    static constexpr std::uint16_t returnKey = 36;
    static constexpr std::uint16_t tab = 48;
    static constexpr std::uint16_t space = 49;
    static constexpr std::uint16_t deleteBackward = 51;
    static constexpr std::uint16_t escape = 53;
    static constexpr std::uint16_t keypadEnter = 76;
    static constexpr std::uint16_t leftArrow = 123;
    static constexpr std::uint16_t rightArrow = 124;
    static constexpr std::uint16_t downArrow = 125;
    static constexpr std::uint16_t upArrow = 126;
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
    std::uint16_t keyCode = 0;
    std::uint32_t modifierFlags = 0;
    std::string characters;  // UTF-8; empty for keys that type nothing

    std::uint32_t deviceIndependentFlags() const { return modifierFlags & ModifierFlag::deviceIndependentMask; }
    bool holds(std::uint32_t flag) const { return (modifierFlags & flag) != 0; }
};

// What the browser reports of a key (its `key` and `code` values and the four modifier flags)
// as the platform's key event: the virtual key code of the keys views decide on (0 for others),
// the modifier flags (arrows and keypad Enter carry the numeric pad flag, arrows also the function
// flag), and the characters a printable key types (Return types "\r").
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
