// The lanes plug-in's entry points: the host loads libCauseway.so and makes its principal object
// through either name.

#include "Causeway.h"

#include "Kit/Export.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::causeway::Causeway>(); });
}

extern "C" VEXO_EXPORT void* vexoPluginCreate() { return vexo_plugin_create(); }
