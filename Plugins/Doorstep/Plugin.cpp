// The welcome plug-in's entry function.

#include "Doorstep.h"

#include "Kit/Export.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

// Gives the host a factory that makes a new Doorstep on each call.
extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::doorstep::Doorstep>(); });
}
