#pragma once

// Small text rules of the markdown grammar: trimming the characters markdown counts as white
// space on a line (the tab and the space separators, never line breaks) and splitting at line
// feeds. Pure functions, any thread; views point into the text given.

#include <string_view>
#include <vector>

namespace vexo::markdown {

std::string_view trimmedLine(std::string_view text);

// The pieces between line feeds; a trailing line feed gives a last, empty piece.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace vexo::markdown
