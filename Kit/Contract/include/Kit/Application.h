#pragma once

// The application's identity as other programs and the pasteboard see it. Any thread.

#include "Kit/Export.h"

#include <string>

namespace vexo {

// The application's identifier (the build's VEXO_APP_ID, "app.vexo.VEXO" by default).
VEXO_EXPORT const std::string& applicationIdentifier();

}  // namespace vexo
