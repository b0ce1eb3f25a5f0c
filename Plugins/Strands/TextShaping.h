#pragma once

// The shared text rules (Base/TextShaping.h) under the name this plug-in's files use.

#include "Base/TextShaping.h"

namespace vexo::strands {
namespace text = base::text;
}  // namespace vexo::strands
