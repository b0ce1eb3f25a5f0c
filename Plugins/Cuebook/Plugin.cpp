// The prompt library plug-in's entry point: the host loads libCuebook.so and makes its principal
// object here.

#include "Cuebook.h"

#include "Kit/Export.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<cuebook::Cuebook>(); });
}
