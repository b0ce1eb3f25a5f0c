// The preview plug-in's entry point: the host loads libPeephole.so and makes its principal object here.

#include "Peephole.h"

#include "Kit/Export.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::peephole::Peephole>(); });
}
