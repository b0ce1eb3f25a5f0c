#pragma once

// Opening a URL outside the application: a web link in the user's browser, a mail link in the
// mail application. The host installs the opener it offers; until it does, http, https and mailto
// links go to `xdg-open` (an argument vector, never a shell) and anything else is dropped. Main
// thread.

#include "Kit/Export.h"
#include "Kit/Forward.h"

#include <functional>

namespace vexo {

using OutsideOpener = std::function<void(const URL&)>;

// Replaces the opener (an empty one restores the default); returns the one it replaced.
VEXO_EXPORT OutsideOpener setOutsideOpener(OutsideOpener opener);
VEXO_EXPORT void openOutside(const URL& url);

}  // namespace vexo
