#pragma once

// The symbol images views name by text ("xmark", "plus"), drawn as SVG in a 24 by 24 box with
// the current colour: a fixed table of simple icons. Names missing from the table draw a
// placeholder.

#include <string_view>

namespace vexo::ui {

bool hasSymbol(std::string_view name);
// The SVG elements of the symbol (without the <svg> element around them).
std::string_view symbolMarkup(std::string_view name);

}  // namespace vexo::ui
