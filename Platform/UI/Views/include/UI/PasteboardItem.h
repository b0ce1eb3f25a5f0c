#pragma once

// One item of a pasteboard or a drag: the same thing in several types (a type name, such as
// "public.utf8-plain-text" or "public.file-url", to its bytes).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexo::ui {

using PasteboardItem = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

}  // namespace vexo::ui
