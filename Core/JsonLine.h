#pragma once

// JSON values as the one-line text the core writes on sockets and standard output: compact,
// keys in the order built, "/" written plainly.

#include "Base/Json.h"

#include <string>

namespace vexo::core {

std::string jsonLine(const base::Json& value);

}  // namespace vexo::core
