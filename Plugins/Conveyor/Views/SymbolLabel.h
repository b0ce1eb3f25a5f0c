#pragma once

// A symbol before a text, as the run views show notes, warnings and the live mark. The text is
// shown as it is (never read as markup) and wraps onto as many lines as it needs. Main thread.

#include "UI/View.h"

#include <string>

namespace vexo::conveyor {

ui::View symbolLabel(std::string symbol, std::string text);

}  // namespace vexo::conveyor
