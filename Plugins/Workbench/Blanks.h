#pragma once

// Blanks as the plug-in trims them from typed and read text: spaces, tabs and the other Unicode
// space separators, never line breaks. Pure, any thread.

#include <cstddef>
#include <string_view>

namespace vexo::workbench {

// The byte length of the blank at `at` in UTF-8 text, 0 when none starts there.
std::size_t blankLength(std::string_view text, std::size_t at);
// The text without blanks at either end.
std::string_view trimBlanks(std::string_view text);

}  // namespace vexo::workbench
