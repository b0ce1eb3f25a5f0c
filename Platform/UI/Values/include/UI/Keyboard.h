#pragma once

// Keys and keyboard shortcuts. A key equivalent is one character, as the platform writes keys:
// printable keys as themselves, the special keys as the platform's private-use characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::ui {

struct KeyEquivalent {
    std::string character;  // one character, UTF-8

    static KeyEquivalent returnKey() { return {"\r"}; }
    static KeyEquivalent escape() { return {"\x1b"}; }
    static KeyEquivalent deleteKey() { return {"\x7f"}; }
    static KeyEquivalent deleteForward() { return {"\xef\x9c\xa8"}; }  // U+F728
    static KeyEquivalent tab() { return {"\t"}; }
    static KeyEquivalent space() { return {" "}; }
    static KeyEquivalent upArrow() { return {"\xef\x9c\x80"}; }     // U+F700
    static KeyEquivalent downArrow() { return {"\xef\x9c\x81"}; }   // U+F701
    static KeyEquivalent leftArrow() { return {"\xef\x9c\x82"}; }   // U+F702
    static KeyEquivalent rightArrow() { return {"\xef\x9c\x83"}; }  // U+F703
    static KeyEquivalent home() { return {"\xef\x9c\xa9"}; }        // U+F729
    static KeyEquivalent end() { return {"\xef\x9c\xab"}; }         // U+F72B
    static KeyEquivalent pageUp() { return {"\xef\x9c\xac"}; }      // U+F72C
    static KeyEquivalent pageDown() { return {"\xef\x9c\xad"}; }    // U+F72D

    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

enum class EventModifiers : std::uint8_t {
    none = 0,
    command = 1,
    shift = 2,
    option = 4,
    control = 8,
    capsLock = 16,
    numericPad = 32,
    function = 64,
};

constexpr EventModifiers operator|(EventModifiers a, EventModifiers b) {
    return static_cast<EventModifiers>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool contains(EventModifiers set, EventModifiers modifier) {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(modifier)) ==
               static_cast<std::uint8_t>(modifier) &&
           modifier != EventModifiers::none;
}

struct KeyboardShortcut {
    KeyEquivalent key;
    EventModifiers modifiers = EventModifiers::command;

    // Escape and Return without modifiers.
    static KeyboardShortcut cancelAction() { return {KeyEquivalent::escape(), EventModifiers::none}; }
    static KeyboardShortcut defaultAction() { return {KeyEquivalent::returnKey(), EventModifiers::none}; }
    friend bool operator==(const KeyboardShortcut&, const KeyboardShortcut&) = default;
};

// A key pressed, as events deliver it.
struct KeyPress {
    KeyEquivalent key;
    EventModifiers modifiers = EventModifiers::none;
};

}  // namespace vexo::ui
