#pragma once

// The terminal core holds its descriptors in the base library's UniqueFd.

#include "Base/UniqueFd.h"

namespace vexo::core {

using base::UniqueFd;

}  // namespace vexo::core
