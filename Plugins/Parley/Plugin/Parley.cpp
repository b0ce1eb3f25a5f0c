// The Parley plug-in: its principal object and its entry function.

#include "Plugin/Activation.h"

#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

#include <memory>

namespace vexo::parley {

namespace {

// Holds nothing itself: the store lives in what the scope registered.
class Parley final : public VEXOPlugin {
public:
    void activate(std::shared_ptr<PluginScope> scope) override { activateChat(scope); }
};

}  // namespace

}  // namespace vexo::parley

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<vexo::parley::Parley>(); });
}
