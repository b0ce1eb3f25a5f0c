// The window mirror plug-in's entry point: the host loads libReflector.so and makes its principal
// object here, on the kit's window mirroring.

#include "Mirrors/MirrorServices.h"
#include "Reflector.h"

#include "Kit/Export.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<reflector::Reflector>(reflector::kitMirrors()); });
}
