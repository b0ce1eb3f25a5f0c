#pragma once

// A stored value handed to the host in shared pieces: the value is the pieces' bytes joined in
// order. A piece never changes once made, so the host can keep the pieces as they are and join
// them where it writes, off the main thread, and a plug-in can hand one piece to many saves
// without copying it. Any thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <memory>
#include <string>
#include <vector>

namespace vexo {

using StoredParts = std::vector<std::shared_ptr<const std::string>>;

// The pieces' bytes joined in order; a missing piece adds nothing.
VEXO_EXPORT Data joinParts(const StoredParts& parts);

}  // namespace vexo
