#pragma once

// The web front's page script and style sheet, built into the program from front.js and
// front.css beside this file.

#include <string_view>

namespace vexo::host {

std::string_view frontScript();
std::string_view frontStyle();

}  // namespace vexo::host
