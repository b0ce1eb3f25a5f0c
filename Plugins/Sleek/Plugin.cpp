// The Modern style plug-in: it registers the one style "modern" and holds no state.

#include "ModernStyle.h"

#include "Kit/Export.h"
#include "Kit/PluginScope.h"
#include "Kit/VEXOPlugin.h"

namespace sleek {

namespace {

class SleekPlugin final : public vexo::VEXOPlugin {
public:
    void activate(std::shared_ptr<vexo::PluginScope> scope) override {
        scope->style("modern", "Modern", modernAppearance, {});
    }
};

}  // namespace

}  // namespace sleek

extern "C" VEXO_EXPORT void* vexo_plugin_create() {
    return vexo::PluginEntry::exportFactory([] { return std::make_shared<sleek::SleekPlugin>(); });
}
