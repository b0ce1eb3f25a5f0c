#pragma once

// Letter case and white space of UTF-8 text, as the kit's sources name them; the rules are the base
// library's.

#include "Base/TextCase.h"

namespace vexo::detail {

using base::capitalized;
using base::isBlank;
using base::lowercased;
using base::trimHorizontalSpace;
using base::trimWhitespace;
using base::uppercased;

}  // namespace vexo::detail
