// The rooms plug-in's entry point: the host loads libChambers.so and makes its principal object here.

#include "Chambers.h"

#include "Kit/Export.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<chambers::Chambers>(); });
}
