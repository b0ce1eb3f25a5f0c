// The wash plug-in library's entry.

#include "Lacquer.h"

#include "Kit/Export.h"

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<lacquer::Lacquer>(); });
}
