#pragma once

// `Paths`: the process-wide values every part of the engine derives its files from, each computed
// once on first use (safe when several threads ask first at the same time) and fixed for the life
// of the process.

#include "Wire/EngineHome.h"

#include <string>

namespace vexo::engine {

namespace Paths {

// The "variant" of the Info.json beside the executable; "dev" when the file, the key or a string
// value is missing.
const std::string& variant();
// The engine home of the variant and the process environment (VEXO_HOME, VEXO_INSTANCE).
const wire::EngineHome& engine();
// The running engine executable, resolved through /proc/self/exe; empty when unknown.
const std::string& executable();
// The terminal core program "mustr-core" in the folder of the running executable.
const std::string& mx();

}  // namespace Paths

}  // namespace vexo::engine
