// The Dense style plug-in: it registers the one style "dense" and holds no state.

#include "DenseStyle.h"

#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

namespace snugfit {

namespace {

class SnugfitPlugin final : public vexo::VEXOPlugin {
public:
    void activate(std::shared_ptr<vexo::PluginScope> scope) override {
        scope->style("dense", "Dense", denseAppearance, {});
    }
};

}  // namespace

}  // namespace snugfit

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<snugfit::SnugfitPlugin>(); });
}
