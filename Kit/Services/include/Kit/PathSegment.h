#pragma once

// One segment of a service's API path made from a name (an owner, a repository, an application),
// so that no name can reach another path. A pure function; any thread.

#include "Kit/Export.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// `text` percent-encoded as one path segment (letters, digits, "-", ".", "_" and "~" kept, "/" and
// every other byte encoded); nothing for "", "." and "..", which would not stay one segment.
VEXO_EXPORT std::optional<std::string> pathSegment(std::string_view text);

}  // namespace vexo
