// The browser's keys as the platform's key events.

#include "UI/KeyEvent.h"

#include <array>
#include <string_view>

namespace vexo::ui {

KeyEvent keyEventFromBrowser(const BrowserKey& browser) {
    struct Named {
        std::string_view key;
        std::uint16_t code;
        std::uint32_t flags;
        std::string_view characters;
    };
    constexpr std::uint32_t arrow = ModifierFlag::numericPad | ModifierFlag::function;
    static constexpr std::array<Named, 9> named{{
        {"Enter", KeyCode::returnKey, 0, "\r"},
        {"Tab", KeyCode::tab, 0, "\t"},
        {" ", KeyCode::space, 0, " "},
        {"Backspace", KeyCode::deleteBackward, 0, ""},
        {"Escape", KeyCode::escape, 0, ""},
        {"ArrowLeft", KeyCode::leftArrow, arrow, ""},
        {"ArrowRight", KeyCode::rightArrow, arrow, ""},
        {"ArrowDown", KeyCode::downArrow, arrow, ""},
        {"ArrowUp", KeyCode::upArrow, arrow, ""},
    }};
    KeyEvent event;
    if (browser.shift) event.modifierFlags |= ModifierFlag::shift;
    if (browser.control) event.modifierFlags |= ModifierFlag::control;
    if (browser.alt) event.modifierFlags |= ModifierFlag::option;
    if (browser.meta) event.modifierFlags |= ModifierFlag::command;
    if (browser.code == "NumpadEnter") {
        event.keyCode = KeyCode::keypadEnter;
        event.modifierFlags |= ModifierFlag::numericPad;
        event.characters = "\r";
        return event;
    }
    for (const Named& entry : named) {
        if (browser.key != entry.key) continue;
        event.keyCode = entry.code;
        event.modifierFlags |= entry.flags;
        event.characters = entry.characters;
        return event;
    }
    // A printable key: one character, however many bytes it takes.
    const auto lead = browser.key.empty() ? 0 : static_cast<unsigned char>(browser.key[0]);
    const std::size_t size = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (!browser.key.empty() && browser.key.size() == size) event.characters = browser.key;
    return event;
}

}  // namespace vexo::ui
