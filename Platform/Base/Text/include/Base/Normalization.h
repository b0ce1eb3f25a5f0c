#pragma once

// Unicode normal forms (ICU). Any thread.

#include <string>
#include <string_view>

namespace vexo::base {

// The text canonically composed (NFC), letter case kept: an e followed by a combining acute
// accent becomes the one code point é, so canonically equivalent texts give the same bytes.
std::string composed(std::string_view utf8);

}  // namespace vexo::base
