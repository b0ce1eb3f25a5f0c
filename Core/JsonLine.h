#pragma once

// JSON values as the one-line text the core writes on sockets and standard output: compact,
// keys in the order built, "/" written plainly.

#include "Base/Json.h"

#include <string>
#include <vector>

namespace vexo::core {

std::string jsonLine(const base::Json& value);

// A JSON array of the given texts.
base::Json stringArray(const std::vector<std::string>& words);

}  // namespace vexo::core
