#pragma once

// The colours of the rooms views: colour texts from the room service read as hexadecimal, with a
// grey for anything unreadable, and the fills of notes by their colour name. Plain values.

#include "UI/Color.h"

#include <string_view>

namespace chambers {

// The service's colour text: every "#" at either end dropped, the rest read as an unsigned 32-bit
// hexadecimal value (sign allowed, "-" only for zero) whose low 24 bits give red, green and blue;
// the grey 888888 when nothing is left or it does not read. Short forms are not expanded.
vexo::ui::Color hexColor(std::string_view text);

// The fill of a note of that colour name; pale yellow for names not in the table.
vexo::ui::Color noteFill(std::string_view name);

}  // namespace chambers
