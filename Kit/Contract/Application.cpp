// The application's identifier, fixed when the kit is built.

#include "Kit/Application.h"

namespace vexo {

const std::string& applicationIdentifier() {
    static const std::string identifier = VEXO_APP_ID;
    return identifier;
}

}  // namespace vexo
