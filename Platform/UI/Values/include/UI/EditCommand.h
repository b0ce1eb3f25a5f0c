#pragma once

// The commands of the Edit menu. The window sends each to its first responder, or on up through
// the superviews to the first view that responds to it, and enables the menu item by that view's
// answer (NativeView.h). Values; any thread.

#include "UI/Keyboard.h"

#include <array>
#include <optional>
#include <string_view>

namespace vexo::ui {

// `remove` is the menu's Delete.
enum class EditCommand : unsigned char { undo, redo, cut, copy, paste, remove, selectAll };

inline constexpr std::array<EditCommand, 7> allEditCommands{EditCommand::undo,  EditCommand::redo,
                                                            EditCommand::cut,   EditCommand::copy,
                                                            EditCommand::paste, EditCommand::remove,
                                                            EditCommand::selectAll};

// "Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All".
std::string_view title(EditCommand command);
// The menu's key equivalents: Command-Z, Shift-Command-Z, Command-X, -C, -V and -A; Delete has none.
std::optional<KeyboardShortcut> shortcut(EditCommand command);
// The command whose key equivalent the press is; nothing for other presses.
std::optional<EditCommand> editCommand(const KeyPress& press);

}  // namespace vexo::ui
