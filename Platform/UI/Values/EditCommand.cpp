// Titles and key equivalents of the Edit menu's commands.

#include "UI/EditCommand.h"

namespace vexo::ui {

// Gives each editing command its menu title and key equivalent, and finds the command that a key
// press stands for. The search compares the press with the same equivalents that shortcut returns,
// so changing one there changes the matching as well.
std::string_view title(EditCommand command) {
    switch (command) {
    case EditCommand::undo: return "Undo";
    case EditCommand::redo: return "Redo";
    case EditCommand::cut: return "Cut";
    case EditCommand::copy: return "Copy";
    case EditCommand::paste: return "Paste";
    case EditCommand::remove: return "Delete";
    case EditCommand::selectAll: return "Select All";
    }
    return "";
}

// Delete has no key equivalent, so callers must expect an empty result. Undo and redo share the z
// key and differ only by Shift.
std::optional<KeyboardShortcut> shortcut(EditCommand command) {
    switch (command) {
    case EditCommand::undo: return KeyboardShortcut{{"z"}, EventModifiers::command};
    case EditCommand::redo: return KeyboardShortcut{{"z"}, EventModifiers::command | EventModifiers::shift};
    case EditCommand::cut: return KeyboardShortcut{{"x"}, EventModifiers::command};
    case EditCommand::copy: return KeyboardShortcut{{"c"}, EventModifiers::command};
    case EditCommand::paste: return KeyboardShortcut{{"v"}, EventModifiers::command};
    case EditCommand::remove: return std::nullopt;
    case EditCommand::selectAll: return KeyboardShortcut{{"a"}, EventModifiers::command};
    }
    return std::nullopt;
}

std::optional<EditCommand> editCommand(const KeyPress& press) {
    // Caps Lock and the keypad flag do not change which shortcut a key is; a capital letter is the
    // same key.
    constexpr auto relevant = static_cast<std::uint8_t>(EventModifiers::command) |
                              static_cast<std::uint8_t>(EventModifiers::shift) |
                              static_cast<std::uint8_t>(EventModifiers::option) |
                              static_cast<std::uint8_t>(EventModifiers::control);
    const auto held = static_cast<EventModifiers>(static_cast<std::uint8_t>(press.modifiers) & relevant);
    std::string key = press.key.character;
    // Only a single ASCII capital is folded. With Shift held the key may arrive as "Z", which must
    // become "z" to match redo.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] - 'A' + 'a');
    for (EditCommand command : allEditCommands) {
        std::optional<KeyboardShortcut> keys = shortcut(command);
        // The modifiers must be equal, not merely included: Command with Shift and z is redo and
        // never undo, and adding Option matches nothing.
        if (keys && keys->key.character == key && keys->modifiers == held) return command;
    }
    return std::nullopt;
}

}  // namespace vexo::ui
